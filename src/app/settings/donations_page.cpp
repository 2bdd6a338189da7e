/*
 * Draws the settings page where an owner turns on the donation card, fills in each payment method,
 * and sets campaign tracking and rotation. The widgets write straight into the working
 * configuration, so warnings and status lines drawn after them already describe this frame's
 * edits. Judging an account is kept apart from drawing it: one function sorts it into a status
 * kind and text, another only colours the result. A click on the image button travels up as a
 * flag, and the page starts the import once that editor is closed.
 */
#include "app/settings/donations_page.h"

#include <imgui.h>

#include <limits>
#include <optional>
#include <vector>

#include "app/image_source.h"
#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/page_edits.h"
#include "app/settings/setting_rows.h"
#include "config/defaults.h"
#include "core/unicode.h"

namespace korvane::app {
using config::PaymentAccountConfig;
using config::PaymentMethod;
using config::PaymentReplacePanel;

namespace {

// Hints quote the provider domains that the payment check accepts, so they can never disagree.
const std::string paypal_note = "Example: https://" + std::string(config::paypal_short_domain) + "/YourName";
const std::string cash_app_link_hint =
    "$YourCashtag or https://" + std::string(config::cash_app_domain) + "/$YourCashtag";
const std::string paypal_label_hint = std::string(config::paypal_short_domain) + " name or recipient name";
const std::string gateway_hint(config::owner_service_origin);

struct ReplaceChoice {
    PaymentReplacePanel value;
    std::string_view label;
};
// The order here is the order in the drop-down, and the chosen index is applied directly to this
// array, so each label has to stay beside its value.
constexpr std::array<ReplaceChoice, 6> replace_choices{{
    {PaymentReplacePanel::jewish_history, "Jewish History"},
    {PaymentReplacePanel::hayom_yom_hebrew, "Hayom Yom (Hebrew)"},
    {PaymentReplacePanel::hayom_yom_english, "Hayom Yom (English)"},
    {PaymentReplacePanel::tehillim, "Tehillim"},
    {PaymentReplacePanel::daily_study, "Daily Study"},
    {PaymentReplacePanel::mispalelim, "Yahrzeits"},
}};

// Keeps a label and its widget on one row while the widget fits, else moves the widget down.
void same_row_if_fits(float widget_width) {
    // SameLine puts the cursor to the right of the label, so the width measured next is what is
    // left of the row; NewLine undoes that move. With 300 points left, a 360-point field drops
    // down and a 300-point one stays.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < widget_width) ImGui::NewLine();
}

void labelled_field(const char* text, const char* id, std::string& value, float width, const char* hint,
                    std::string_view key = {}) {
    kit::row_label(text);
    same_row_if_fits(width);
    kit::text_field(id, value, {.width = width, .hint = hint, .key = key, .dark = true});
}

void show_status_line(const PaymentStatusLine& status) {
    switch (status.kind) {
        case PaymentStatusKind::none: break;
        case PaymentStatusKind::imported:
            kit::label(status.text, kit::kGreen);
            kit::small_print(
                "Its encoded destination is controlled by the provider image, so scans cannot be counted by the "
                "campaign gateway.");
            break;
        case PaymentStatusKind::invalid: kit::label(status.text, kit::kRed); break;
        case PaymentStatusKind::payload: kit::label(status.text, kit::kGreen); break;
        case PaymentStatusKind::zelle_hint: kit::label(status.text, kit::kGold); break;
    }
}

// Offers the ways to supply an image: import a file, type a URL or path, or pick a packaged one.
// `choose_clicked` is rewritten on each call and only reports the press; starting the import is
// left to the page.
void show_qr_image_body(PaymentAccountConfig& account, const std::string& qr_key, bool& choose_clicked,
                        std::optional<PathRefusal>& refusal) {
    {
        kit::DarkTextScope dark;
        choose_clicked = kit::button("Choose QR image...");
    }
    // While imported data is present, its size and a remove button stand in place of the text
    // field. After a removal the field returns on the next frame, since this branch was already
    // chosen.
    if (!account.qr_image_data) {
        labelled_field("Image URL or file:", "qr_image", account.qr_image, 360, "https://... or assets/payments/...",
                       qr_key);
    } else {
        kit::strong_label("Imported image ready (" + std::to_string(imported_image_kib(account.qr_image_data->size())) +
                          " KiB)");
        ImGui::SameLine();
        kit::DarkTextScope dark;
        if (kit::button("Remove imported image")) account.qr_image_data.reset();
    }
    const auto paths = list_image_paths("assets/payments");
    if (paths.empty()) return;
    std::vector<std::string> names;
    names.reserve(paths.size());
    // `names` runs parallel to `paths`, so the index that comes back from the list fits both;
    // skipping an entry here would select the wrong file.
    for (const auto& path : paths) names.push_back(kit::file_name_label(path));
    if (auto chosen = kit::choose_index("packaged_qr", "Choose a packaged QR image...", names, std::nullopt,
                                        {.key = qr_key, .dark = true, .fixed_entries = false})) {
        // The imported data goes only when no refusal stands. Keeping it after a good choice would
        // leave the status at "imported" and the field above hidden; dropping it after a refusal
        // would lose the picture for a path that was not taken.
        take_chosen_path(paths[*chosen], account.qr_image, "packaged_qr", refusal);
        if (!refusal) account.qr_image_data.reset();
    }
    show_path_refusal("packaged_qr", refusal);
}

}  // namespace

// The PayPal row holds views into paypal_label_hint and paypal_note, so those strings have to be
// defined above this array: within one source file, initialisation follows the order of
// definition. The display label also serves as the editor's ImGui ID on the page, so it has to be
// unique.
const std::array<PaymentEditorInfo, 5> payment_editors{{
    {PaymentMethod::cash_app, "Cash App", "Cash App", "$Cashtag or recipient name",
     "Enter $Cashtag, Cashtag, or paste a Cash App payment link"},
    {PaymentMethod::venmo, "Venmo", "Venmo", "@username or recipient name",
     "Paste the exact profile/share link copied from Venmo"},
    {PaymentMethod::paypal, "PayPal", "PayPal", paypal_label_hint, paypal_note},
    {PaymentMethod::zelle, "Zelle", "Zelle", "Enrolled phone number or email",
     "Only paste a share URL exported by your bank"},
    {PaymentMethod::custom, "Other payment link", "payment", "Name shown below the QR code",
     "Paste any trusted HTTPS donation or payment URL"},
}};

// Answers with the first state that applies: imported image, rejected link, link too long, usable
// link, bank hint, nothing. An imported image therefore hides even an invalid link.
PaymentStatusLine payment_status_line(PaymentMethod method, const PaymentAccountConfig& account,
                                      const config::PaymentsConfig& payments) {
    if (account.qr_image_data && !is_blank(*account.qr_image_data))
        return {PaymentStatusKind::imported, "Imported QR image will be displayed instead of the payment link."};
    // There are three outcomes: an error for a rejected link, a success without a string when
    // there is nothing to encode, and the string itself. The middle one falls past both tests to
    // the hint at the end.
    auto payload = config::payment_qr_payload(method, account);
    if (!payload) return {PaymentStatusKind::invalid, payload.error()};
    if (*payload) {
        // The board draws the link it would open, through the gateway when that is on.
        auto shown = config::payment_display_link(method, account, payments);
        // When the display link fails or is empty, the plain payload is measured instead. A link
        // that would fit by itself can still be refused here if the form the board draws is too
        // long.
        const std::string& encoded = shown && *shown ? **shown : **payload;
        if (!config::fits_a_qr_code(encoded))
            return {PaymentStatusKind::invalid, "The link does not fit in a QR code (" +
                                                    std::to_string(encoded.size()) +
                                                    " bytes): the board cannot show this method. Use a shorter link."};
        return {PaymentStatusKind::payload, "QR will open: " + **payload};
    }
    if (method == PaymentMethod::zelle)
        return {PaymentStatusKind::zelle_hint, "Zelle: import the official 'My Code' QR image from your banking app."};
    return {};
}

// Base64 spends 4 characters on 3 bytes, so length × 3 / 4 gives bytes and a further / 1024 gives
// KiB, joined here as / 4096. A length of 40960 gives 122880 / 4096 = 30. The division rounds
// down, so fewer than 1366 characters show as 0.
std::uint64_t imported_image_kib(std::size_t data_uri_length) {
    std::uint64_t product = 0;
    // The builtin returns true on overflow and leaves the wrapped product behind, so that is
    // replaced; otherwise a huge length could show a tiny size.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(data_uri_length), std::uint64_t{3}, &product))
        product = std::numeric_limits<std::uint64_t>::max();
    return product / 4096;
}

bool live_stream_shares_card(const config::PaymentsConfig& payments, const config::ExperimentalConfig& experimental) {
    if (!payments.enabled || !experimental.web_embed_enabled) return false;
    using config::WebEmbedReplacePanel;
    // The two settings use separate enum types, so matching cards are paired by hand. A card that
    // the live stream learns to take needs its own case, or the default suppresses the warning.
    switch (payments.replace) {
        case PaymentReplacePanel::jewish_history:
            return experimental.web_embed_replace == WebEmbedReplacePanel::jewish_history;
        case PaymentReplacePanel::hayom_yom_hebrew:
            return experimental.web_embed_replace == WebEmbedReplacePanel::hayom_yom_hebrew;
        case PaymentReplacePanel::hayom_yom_english:
            return experimental.web_embed_replace == WebEmbedReplacePanel::hayom_yom_english;
        default: return false;  // the live stream cannot take the other cards
    }
}

// Draws the enable box first and stops there while the method is off, so the other fields keep
// their values unseen. Edits go into `account`; `payments` is only read, for the field keys and
// the display link.
bool payment_account_editor(PaymentAccountConfig& account, std::string_view display_label, PaymentMethod method,
                            std::string_view label_hint, std::string_view link_note, bool is_zelle,
                            std::optional<PathRefusal>& refusal, const config::PaymentsConfig& payments) {
    // The account is the method's member of the payments, whichever copy of them it lies in.
    const std::string prefix = kit::key_of(payments, config::payment_method_info(method).account);
    const auto key = [&](auto member) { return prefix + "." + std::string(config::field_of(member).key); };
    const std::string use_text = "Use " + std::string(display_label);
    kit::check(use_text, account.enabled, key(&PaymentAccountConfig::enabled));
    if (!account.enabled) return false;

    const std::string label_hint_text(label_hint);
    labelled_field("Label shown on board:", "account_label", account.account_label, 300, label_hint_text.c_str(),
                   key(&PaymentAccountConfig::account_label));
    const bool cash_app = method == PaymentMethod::cash_app;
    labelled_field(cash_app ? "Payment link or $Cashtag:" : "Payment URL:", "payment_url", account.payment_url, 430,
                   cash_app ? cash_app_link_hint.c_str() : "https://...", key(&PaymentAccountConfig::payment_url));
    kit::small_print(link_note);
    show_status_line(payment_status_line(method, account, payments));

    bool choose_clicked = false;
    const char* title = is_zelle ? "Import official QR image" : "Use a QR image instead of a payment URL";
    const std::string qr_key = key(&PaymentAccountConfig::qr_image);
    if (kit::tree_section(title, is_zelle && is_blank(account.payment_url), {qr_key})) {
        show_qr_image_body(account, qr_key, choose_clicked, refusal);
        kit::end_tree_section();
    }
    return choose_clicked;
}

void ConfigUi::show_owner_donations() {
    auto& payments = working_config.payments;
    owner_page_heading("Donation QR codes",
                       "Paste a payment link and Korvane creates the QR code. No separate QR generator is needed.");

    kit::section_card("1. Turn on the donation card", [&] {
        kit::check("Show donations on the board", payments, &config::PaymentsConfig::enabled);
        kit::row_label("Replace this board card:");
        same_row_if_fits(200);
        std::vector<std::string> labels;
        std::optional<std::size_t> current;
        // One pass builds the labels and looks for the current value. If no row matches, `current`
        // stays empty and the closed list gets an empty face.
        for (std::size_t i = 0; i < replace_choices.size(); ++i) {
            labels.emplace_back(replace_choices[i].label);
            if (replace_choices[i].value == payments.replace) current = i;
        }
        const std::string_view face = current ? replace_choices[*current].label : std::string_view{};
        if (auto chosen = kit::choose_index("replace", face, labels, current,
                                            {.width = 200,
                                             .key = kit::key_of(payments, &config::PaymentsConfig::replace),
                                             .dark = true,
                                             .fixed_entries = false}))
            payments.replace = replace_choices[*chosen].value;
        if (live_stream_shares_card(payments, working_config.experimental))
            kit::label("The live stream uses this same card. Donations will take precedence.", kit::kYellow);
    });

    kit::section_card("2. Add payment methods", [&] {
        kit::label("Enable only the methods you want to rotate on screen.");
        ImGui::Dummy({0, 6});
        for (const auto& editor : payment_editors) {
            bool choose_clicked = false;
            // The editors all use the same widget ids, such as "payment_url". Pushing the method's
            // label keeps them apart; otherwise ImGui would take the fields of different methods
            // for one widget. Both ends of the label are passed because a string_view has no
            // guaranteed terminator.
            ImGui::PushID("payment_account");
            ImGui::PushID(editor.display_label.data(), editor.display_label.data() + editor.display_label.size());
            {
                kit::FramedGroup group(6);
                choose_clicked = payment_account_editor(
                    config::payment_account(payments, editor.method), editor.display_label, editor.method,
                    editor.label_hint, editor.link_note, editor.method == PaymentMethod::zelle, path_refusal, payments);
            }
            ImGui::PopID();
            ImGui::PopID();
            // Waits until the group and both IDs are closed, so the import does not run inside one
            // editor's ID scope.
            if (choose_clicked) begin_qr_import(editor.method, editor.import_name);
        }
        if (qr_import_status) {
            ImGui::Dummy({0, 6});
            kit::strong_label(*qr_import_status);
        }
    });

    kit::section_card("3. Campaign tracking", [&] {
        kit::check("Use campaign links and anonymous scan tracking", payments,
                   &config::PaymentsConfig::gateway_enabled);
        kit::small_print(
            "Portable payment links are routed through your HTTPS gateway. Imported bank-issued QR images remain "
            "unchanged.");
        // Leaves only this card's lambda; the rotation card below is still drawn.
        if (!payments.gateway_enabled) return;
        ImGui::Dummy({0, 6});
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {7, 4});  // 14 points between columns, 8 between rows
        // EndTable may be called only when BeginTable returned true, while the padding pushed
        // above has to be popped either way, so PopStyleVar stands outside this branch.
        if (ImGui::BeginTable("campaign_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
            struct Row {
                const char* label;
                const char* id;
                std::string config::PaymentsConfig::*member;
                float width;
                const char* hint;
            };
            const Row rows[] = {
                {"Gateway URL:", "gateway_base_url", &config::PaymentsConfig::gateway_base_url, 390,
                 gateway_hint.c_str()},
                {"Board ID:", "board_id", &config::PaymentsConfig::board_id, 220, "main"},
                {"Campaign ID:", "campaign_id", &config::PaymentsConfig::campaign_id, 220, "general"},
            };
            for (const auto& row : rows) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                kit::row_label(row.label);
                ImGui::TableNextColumn();
                kit::text_field(row.id, payments, row.member, {.width = row.width, .hint = row.hint, .dark = true});
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
        kit::check("Count each payment card appearance", payments, &config::PaymentsConfig::track_impressions);
        kit::small_print("Only anonymous board, campaign, provider, app version, and timestamp data are sent.");
    });

    kit::section_card("4. Rotation", [&] {
        kit::row_label("Show each enabled method for");
        same_row_if_fits(120);
        kit::number("rotation_seconds", payments, &config::PaymentsConfig::rotation_seconds,
                    {.width = 120, .format = "%llu seconds", .dark = true});
        kit::small_print("Recommended: 10 seconds per method.");
    });
}

}  // namespace korvane::app
