/*
 * Fills a complete board from constants, so the layout can be seen without real calendar data. The
 * moment is split once into local date, weekday and time of day, which supply the clock, weekday
 * and civil date texts. The same time of day then goes with each of the three time lists to the
 * marking step. The remaining texts are the same on every call, except the ticker, which comes
 * from the caller.
 */
#include "data/sample_provider.h"

#include <utility>

#include "data/zone.h"

namespace korvane::data {

namespace {

constexpr std::string_view shema_label = "סזק\"ש אדמו\"ר הזקן";

// The times are fixed and listed from earliest to latest; they are not computed for the current
// date.
std::vector<TimeLabel> sample_zmanim() {
    return {tl("05:36", "עלות השחר"),  tl("06:13", "הנחת תפילין"), tl("07:05", "זריחת החמה"), tl("09:35", shema_label),
            tl("12:10", "חצות היום"),  tl("12:35", "מנחה גדולה"),  tl("15:11", "מנחה קטנה"),  tl("16:15", "פלג המנחה"),
            tl("17:14", "שקיעת החמה"), tl("17:44", "צאת הכוכבים")};
}

// Times are given on the 24-hour clock here too, such as "17:00", although the helper is the am/pm
// one.
std::vector<TimeLabel> sample_tefillos() {
    return {tl_ampm("06:30", "שחרית"),    tl_ampm("07:00", "שחרית"),     tl_ampm("07:45", "שחרית"),
            tl_ampm("17:00", "מנחה חול"), tl_ampm("17:50", "מעריב חול"), tl_ampm("19:45", "מעריב חול"),
            tl_ampm("21:30", "מעריב חול")};
}

std::vector<TimeLabel> sample_classes() {
    return {tl_ampm("06:15", "חסידות"), tl_ampm("07:05", "חסידות"), tl_ampm("19:00", "שיעור רמב\"ם"),
            tl_ampm("20:00", "שיעור")};
}

}  // namespace

DisplayData SampleProvider::get(Moment now, std::string ticker_text) {
    // A single split keeps the clock, weekday and date on the same instant, even at midnight.
    const LocalMoment local = Zone::system_local().split(now);

    DisplayData d;
    d.current_time_text = time_text_hms_ampm(local.time_of_day);
    d.weekday_en = weekday_name_en(local.weekday);
    d.weekday_he = weekday_name_he(local.weekday);
    d.upcoming_event_he = "ר\"ח ביום ג׳ וביום ד׳";
    d.parsha_he = "יתרו";
    d.hebrew_date_he = "ט״ו שבט תשפ״ו";
    d.civil_date = civil_date_text(local.date);
    d.holidays_he = "ראש השנה לאילנות";
    d.zmanim = sample_zmanim();
    d.tefillos = sample_tefillos();
    d.classes = sample_classes();
    d.yom_chabad_he =
        "ט\"ו שבט - תש\"ו\n"
        "בשנת תש\"ו נוסדה הוצאת הספרים קה\"ת.\n"
        "בהוראת כ\"ק אדמו\"ר\n"
        "להפצת ספרי חסידות בעולם";
    d.hayom_yom_title_he = "היום יום";
    d.hayom_yom_he = "…";
    d.hayom_yom_title_en = "HAYOM YOM";
    d.hayom_yom_en =
        "Today's lesson teaches that every good resolution must be carried out at once, without any delay, for "
        "the moment of inspiration passes on…";
    d.bottom_status_he = "משיב הרוח • ותן טל ומטר • א\"א תחנון";
    d.tehillim_he = "77-78";
    d.shiurei_limud_he =
        "תניא: ט' - ל'\n"
        "חומש: פרשת יתרו, שלישי\n"
        "תהלים: פרקים עז - עח\n"
        "רמב\"ם ג' פרקים: הלכות שבת ד' - ו'\n"
        "רמב\"ם פרק אחד: הלכות תפילה\n"
        "ספר המצוות: מצות עשה קנ\"ג\n"
        "היום יום: ט\"ו שבט.\n"
        "שיעור גמרא: מסכת ברכות";
    d.mispalelim_he = {"ר' משה בן ר' אברהם ז\"ל\nכ\"ו שבט\n•", ""};
    // The parameter is moved from here, so it must not be read below.
    d.ticker_text = std::move(ticker_text);

    // Marking comes last because it works on the filled lists; each list is marked on its own.
    mark_next(d.zmanim, local.time_of_day);
    mark_next(d.tefillos, local.time_of_day);
    mark_next(d.classes, local.time_of_day);
    return d;
}

}  // namespace korvane::data
