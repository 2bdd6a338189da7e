/*
 * A table of redirects is put to redirect_refusal, which gets the raw Location value together with
 * the address resolved from it and answers with a reason to refuse, or with nothing when the
 * redirect may be followed. The rows pair harmless addresses with close relatives that must be
 * refused, so both too lax and too strict a check shows up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/http.h"

namespace korvane::platform {
namespace {

// Address shapes on which URL parsers are known to differ. `target` is the absolute address that
// libcurl resolves from the answer's Location value; a redirect is followed only when every
// reading of it names one origin.
TEST(RedirectRefusal, RefusesEveryAddressThatParsersReadDifferently) {
    // Compared word for word, so new wording in redirect_refusal has to be repeated here.
    const std::string ambiguous = "the address can be read in more than one way";
    const std::string https_only = "only https redirects are followed";
    struct Case {
        const char* name;
        std::string location;
        std::string target;
        // Empty means that the redirect may be followed.
        std::optional<std::string> refusal;
    };
    // An @ is accepted in a path or query but not before the host, while a backslash is refused
    // even in a query. Plain http with a password has two faults and must report the scheme. The
    // punycode row leads to another host and still passes, so a new host alone is no reason to
    // refuse. The IDN literals are split after \xBC because the c of "cher" would otherwise be
    // read as another hex digit.
    const Case cases[] = {
        {"a plain address", "https://own.test/next", "https://own.test/next", std::nullopt},
        {"a relative path", "/next?x=1", "https://own.test/next?x=1", std::nullopt},
        {"an @ in the path", "/x@other.test/", "https://own.test/x@other.test/", std::nullopt},
        {"an @ in the query", "/x?to=a@other.test", "https://own.test/x?to=a@other.test", std::nullopt},
        {"a punycode host", "https://xn--bcher-kva.test/", "https://xn--bcher-kva.test/", std::nullopt},
        {"an upper-case scheme and host", "HTTPS://OWN.test/x", "https://OWN.test/x", std::nullopt},
        {"a backslash before an @", "https://own.test\\@other.test/x", "https://own.test\\@other.test/x", ambiguous},
        {"backslashes for the slashes", "https:\\\\other.test/x", "https://own.test/\\\\other.test/x", ambiguous},
        {"a backslash in a relative path", "/\\other.test/x", "https://own.test/\\other.test/x", ambiguous},
        {"a backslash in the query", "/x?y=\\", "https://own.test/x?y=\\", ambiguous},
        {"user information", "https://own.test@other.test/", "https://own.test@other.test/", ambiguous},
        {"a user and a password", "https://u:p@own.test/", "https://u:p@own.test/", ambiguous},
        {"a tab in the host", "https://oth\ter.test/", "https://oth\ter.test/", ambiguous},
        {"a line feed in the path", "/a\nb", "https://own.test/a\nb", ambiguous},
        {"a carriage return", "https://own.test/\r", "https://own.test/\r", ambiguous},
        {"a space", "/a b", "https://own.test/a%20b", ambiguous},
        {"a leading space", " https://other.test/", "https://own.test/%20https://other.test/", ambiguous},
        {"a percent-encoded dot segment", "/a/%2e%2e/b", "https://own.test/a/%2e%2e/b", ambiguous},
        {"a percent-encoded dot in the host", "https://own.test%2E/", "https://own.test./", ambiguous},
        {"an IDN host",
         "https://b\xC3\xBC"
         "cher.test/",
         "https://b\xC3\xBC"
         "cher.test/",
         ambiguous},
        {"a DEL character", "/a\x7F", "https://own.test/a\x7F", ambiguous},
        {"an empty port", "https://own.test:/x", "https://own.test/x", std::nullopt},
        {"an explicit default port", "https://own.test:443/x", "https://own.test:443/x", std::nullopt},
        {"plain http", "http://own.test/", "http://own.test/", https_only},
        {"plain http with a password", "http://u:p@own.test/", "http://u:p@own.test/", https_only},
        {"another scheme", "ftp://own.test/", "ftp://own.test/", https_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed row does not stop the loop, and the trace names it.
        EXPECT_EQ(redirect_refusal(c.location, c.target), c.refusal);
    }
}

}  // namespace
}  // namespace korvane::platform
