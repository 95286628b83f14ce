#include "address/address_display.h"

#include <gtest/gtest.h>

struct DisplayCase {
  const char* address;
  const char* shown;
};

class ShownAddress : public testing::TestWithParam<DisplayCase> {};

TEST_P(ShownAddress, IsReadableAndCannotPoseAsAnotherHost)
{
  EXPECT_EQ(shown_address(GetParam().address), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownAddress,
    testing::Values(
        DisplayCase{"", ""},
        DisplayCase{"http://example.com/a?b=c#d", "http://example.com/a?b=c#d"},
        // IDN and the path's UTF-8 decoded.
        DisplayCase{"http://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C?q=%D0%B0",
                    "http://пример.рф/путь?q=а"},
        DisplayCase{"https://xn--mnchen-3ya.de/", "https://münchen.de/"},
        DisplayCase{"https://xn--wgv71a119e.jp/", "https://日本語.jp/"},
        // Latin with one Cyrillic "а": "аpple.com" stays punycode, as does an
        // all-Cyrillic look-alike of a Latin name.
        DisplayCase{"http://xn--pple-43d.com/", "http://xn--pple-43d.com/"},
        DisplayCase{"http://xn--80ak6aa92e.com/", "http://xn--80ak6aa92e.com/"},
        // Escapes whose decoding would change the meaning or hide text stay.
        DisplayCase{"http://example.com/%2F%3F%25", "http://example.com/%2F%3F%25"},
        DisplayCase{"http://example.com/%E2%80%AEfdp.exe", "http://example.com/%E2%80%AEfdp.exe"},
        DisplayCase{"http://paypal.com%40evil.example/", "http://paypal.com%40evil.example/"},
        // No user name or password, and the real host first.
        DisplayCase{"https://user:secret@example.com/a", "https://example.com/a"},
        DisplayCase{"https://user@example.com", "https://example.com"},
        DisplayCase{"http://bank.ru:x@evil.example:8080/", "http://evil.example:8080/"},
        DisplayCase{"http://a@b@xn--e1afmkfd.xn--p1ai/", "http://пример.рф/"},
        DisplayCase{"http://example.com/?to=a@b.ru", "http://example.com/?to=a@b.ru"},
        DisplayCase{"http://example.com#a@b", "http://example.com#a@b"},
        DisplayCase{"mailto:someone@example.com", "mailto:someone@example.com"},
        DisplayCase{"view-source:http://xn--80a1acny.xn--p1ai/", "view-source:http://почта.рф/"},
        // The engine's rules, kept now that the engine no longer applies
        // them: a mail address's hosts one by one, Cyrillic under .com
        // never, under .рф only in the registry's letters ("ӏ" is none).
        DisplayCase{"mailto:a@xn--e1afmkfd.xn--p1ai,b@xn--d1acpjx3f.com",
                    "mailto:a@пример.рф,b@xn--d1acpjx3f.com"},
        DisplayCase{"http://xn--d1acpjx3f.xn--p1ai/", "http://яндекс.рф/"},
        DisplayCase{"http://xn--80ak6aa92e.xn--p1ai/", "http://xn--80ak6aa92e.xn--p1ai/"},
        // A lock in the host, an Armenian "ո" among Latin letters.
        DisplayCase{"http://xn--bank-ub73c.com/", "http://xn--bank-ub73c.com/"},
        DisplayCase{"http://xn--gogle-eig.com/", "http://xn--gogle-eig.com/"},
        // Blank space, bytes that make no UTF-8, and an Arabic mark on a
        // Latin letter stay escaped.
        DisplayCase{"http://example.com/a b", "http://example.com/a%20b"},
        DisplayCase{"http://example.com/%D0%BF%FF", "http://example.com/%D0%BF%FF"},
        DisplayCase{"http://example.com/x%D9%8B", "http://example.com/x%D9%8B"}));
