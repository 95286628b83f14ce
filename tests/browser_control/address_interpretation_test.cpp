#include "browser_control/address_interpretation.h"

#include <gtest/gtest.h>

struct AddressCase {
  const char* typed;
  const char* loaded;  // nullptr: nothing is loaded
};

class InterpretAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(InterpretAddress, ReadsTypedTextAsABrowserDoes)
{
  const AddressCase c = GetParam();
  const auto result = interpret_address(c.typed);
  if (!c.loaded) {
    // The message is evaluated only when the check fails, and then the optional does hold a value,
    // so reading it there is valid.
    EXPECT_FALSE(result.has_value()) << *result;
    return;
  }
  // Ends the test before the next line reads an empty optional.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, c.loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterpretAddress,
    testing::Values(AddressCase{"", nullptr},
                    AddressCase{"http://example.com/a", "http://example.com/a"},
                    AddressCase{"https://de.wikipedia.org/wiki/Müller", "https://de.wikipedia.org/wiki/Müller"},
                    AddressCase{"example.com", "http://example.com"},
                    AddressCase{"example.com/path?q=1", "http://example.com/path?q=1"},
                    AddressCase{"пример.рф/", "http://пример.рф/"},
                    AddressCase{"localhost:8080", "http://localhost:8080"},
                    AddressCase{"localhost:8080/x", "http://localhost:8080/x"},
                    AddressCase{"ya.ru:8080/path", "http://ya.ru:8080/path"},
                    AddressCase{"127.0.0.1:3000?a", "http://127.0.0.1:3000?a"},
                    AddressCase{"talvira:start", "talvira:start"},
                    AddressCase{"about:blank", "about:blank"},
                    AddressCase{"mailto:someone@example.com", "mailto:someone@example.com"},
                    AddressCase{"tel:5551234", "tel:5551234"},
                    AddressCase{"javascript:void(0)", nullptr},
                    AddressCase{"JavaScript:alert(1)", nullptr},
                    AddressCase{"unknown-scheme:thing", "unknown-scheme:thing"},
                    AddressCase{"/tmp/page.html", "file:///tmp/page.html"},
                    AddressCase{"/tmp/a b.html", "file:///tmp/a%20b.html"},
                    AddressCase{"  example.com ", "http://example.com"},
                    AddressCase{"   ", nullptr},
                    AddressCase{"localhost", "http://localhost"},
                    AddressCase{"LocalHost", "http://LocalHost"},
                    AddressCase{"http://a b/", "http://a b/"},
                    AddressCase{"JavaScript: alert(1)", nullptr},
                    // Words are searched for.
                    AddressCase{"погода", "https://yandex.ru/search/?text=%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0"},
                    AddressCase{"wikipedia", "https://yandex.ru/search/?text=wikipedia"},
                    AddressCase{"hello world", "https://yandex.ru/search/?text=hello%20world"},
                    AddressCase{"курс доллара", "https://yandex.ru/search/?text=%D0%BA%D1%83%D1%80%D1%81%20%D0%B4%D0%BE%D0%BB%D0%BB%D0%B0%D1%80%D0%B0"},
                    AddressCase{"example.com is down", "https://yandex.ru/search/?text=example.com%20is%20down"},
                    AddressCase{"note: buy milk", "https://yandex.ru/search/?text=note%3A%20buy%20milk"},
                    AddressCase{"c++ & rust?", "https://yandex.ru/search/?text=c%2B%2B%20%26%20rust%3F"},
                    AddressCase{"100%", "https://yandex.ru/search/?text=100%25"}));
