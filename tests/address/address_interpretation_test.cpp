#include "address/address_interpretation.h"

#include <glib.h>
#include <glibmm/convert.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct AddressCase {
  std::string typed;
  std::string loaded;  // empty: nothing is loaded
  std::string fallback = "";  // over http, should https not connect
};

std::string search(const std::string& escaped)
{
  return "https://yandex.ru/search/?text=" + escaped;
}

class InterpretAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(InterpretAddress, ReadsTypedTextAsABrowserDoes)
{
  const AddressCase c = GetParam();
  const auto result = interpret_address(c.typed);
  if (c.loaded.empty()) {
    EXPECT_FALSE(result.has_value()) << result->address;
    return;
  }
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->address, c.loaded);
  EXPECT_EQ(result->fallback, c.fallback);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterpretAddress,
    testing::Values(AddressCase{"", ""},
                    AddressCase{"http://example.com/a", "http://example.com/a"},
                    AddressCase{"https://de.wikipedia.org/wiki/Müller", "https://de.wikipedia.org/wiki/Müller"},
                    AddressCase{"localhost:8080", "http://localhost:8080"},
                    AddressCase{"localhost:8080/x", "http://localhost:8080/x"},
                    AddressCase{"ya.ru:8080/path", "http://ya.ru:8080/path"},
                    AddressCase{"127.0.0.1:3000?a", "http://127.0.0.1:3000?a"},
                    AddressCase{"talvira:start", "talvira:start"},
                    AddressCase{"about:blank", "about:blank"},
                    AddressCase{"mailto:someone@example.com", "mailto:someone@example.com"},
                    AddressCase{"tel:5551234", "tel:5551234"},
                    AddressCase{"javascript:void(0)", ""},
                    AddressCase{"JavaScript:alert(1)", ""},
                    AddressCase{"/tmp/page.html", "file:///tmp/page.html"},
                    AddressCase{"/tmp/a b.html", "file:///tmp/a%20b.html"},
                    AddressCase{"   ", ""},
                    AddressCase{"localhost", "http://localhost"},
                    AddressCase{"LocalHost", "http://LocalHost"},
                    AddressCase{"http://a b/", "http://a b/"},
                    AddressCase{"JavaScript: alert(1)", ""},
                    // Words are searched for.
                    AddressCase{"погода", search("%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0")},
                    AddressCase{"wikipedia", search("wikipedia")},
                    AddressCase{"hello world", search("hello%20world")},
                    AddressCase{"курс доллара", search("%D0%BA%D1%83%D1%80%D1%81%20%D0%B4%D0%BE%D0%BB%D0%BB%D0%B0%D1%80%D0%B0")},
                    AddressCase{"example.com is down", search("example.com%20is%20down")},
                    AddressCase{"note: buy milk", search("note%3A%20buy%20milk")},
                    AddressCase{"c++ & rust?", search("c%2B%2B%20%26%20rust%3F")},
                    AddressCase{"100%", search("100%25")}));

// A public host without a scheme goes out over https, with http in reserve;
// what has no certificate to show keeps http.
INSTANTIATE_TEST_SUITE_P(
    HttpsFirst, InterpretAddress,
    testing::Values(AddressCase{"ya.ru", "https://ya.ru", "http://ya.ru"},
                    AddressCase{"example.com/path?q=1", "https://example.com/path?q=1", "http://example.com/path?q=1"},
                    AddressCase{"почта.рф", "https://почта.рф", "http://почта.рф"},
                    AddressCase{"пример.рф/", "https://пример.рф/", "http://пример.рф/"},
                    AddressCase{"mail.ru/inbox", "https://mail.ru/inbox", "http://mail.ru/inbox"},
                    AddressCase{"ГОСУСЛУГИ.РФ", "https://ГОСУСЛУГИ.РФ", "http://ГОСУСЛУГИ.РФ"},
                    AddressCase{"habr.com.", "https://habr.com.", "http://habr.com."},
                    AddressCase{"anna:secret@mail.ru", "https://anna:secret@mail.ru", "http://anna:secret@mail.ru"},
                    AddressCase{"ya.ru:443", "https://ya.ru:443"},
                    AddressCase{"192.168.1.1", "http://192.168.1.1"},
                    AddressCase{"[::1]:8080/x", "http://[::1]:8080/x"},
                    AddressCase{"dev.localhost", "http://dev.localhost"},
                    AddressCase{"printer.local", "http://printer.local"},
                    AddressCase{"site.test/a", "http://site.test/a"},
                    AddressCase{"wiki.internal", "http://wiki.internal"},
                    AddressCase{"router.home.arpa", "http://router.home.arpa"},
                    AddressCase{"intranet/", "http://intranet/"},
                    AddressCase{"intranet:8080", "http://intranet:8080"},
                    // http's own port is no port of the host's own.
                    AddressCase{"example.com:80", "https://example.com", "http://example.com"},
                    AddressCase{"ya.ru:80", "https://ya.ru", "http://ya.ru"},
                    AddressCase{"anna:secret@ya.ru:80/a b", "https://anna:secret@ya.ru/a%20b",
                                "http://anna:secret@ya.ru/a%20b"},
                    AddressCase{"localhost:80", "http://localhost:80"}));

// Numbers, times, coordinates and IPv4 shorthand are searched for.
INSTANTIATE_TEST_SUITE_P(
    Numbers, InterpretAddress,
    testing::Values(AddressCase{"3.14", search("3.14")},
                    AddressCase{"1.5", search("1.5")},
                    AddressCase{"32.7", search("32.7")},
                    AddressCase{"1.2.3", search("1.2.3")},
                    AddressCase{"010.1.1.1", search("010.1.1.1")},
                    AddressCase{"5/2", search("5%2F2")},
                    AddressCase{"10:30", search("10%3A30")},
                    AddressCase{"55.7558,37.6173", search("55.7558%2C37.6173")},
                    AddressCase{"1С:Предприятие", search("1%D0%A1%3A%D0%9F%D1%80%D0%B5%D0%B4%D0%BF%D1%80%D0%B8%D1%8F%D1%82%D0%B8%D0%B5")},
                    AddressCase{"http://3.14", "http://3.14"}));

// Dotted words without a real top-level domain are searched for.
INSTANTIATE_TEST_SUITE_P(
    NoTopLevelDomain, InterpretAddress,
    testing::Values(AddressCase{"node.js", search("node.js")},
                    AddressCase{"readme.txt", search("readme.txt")},
                    AddressCase{"some.domain", search("some.domain")},
                    AddressCase{"т.е.", search("%D1%82.%D0%B5.")},
                    AddressCase{"погода.", search("%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0.")},
                    AddressCase{"some.domain:8080", "http://some.domain:8080"}));

// "word:rest" is an address only for a scheme the browser opens or a port.
INSTANTIATE_TEST_SUITE_P(
    SchemeLike, InterpretAddress,
    testing::Values(AddressCase{"site:habr.com", search("site%3Ahabr.com")},
                    AddressCase{"std::vector", search("std%3A%3Avector")},
                    AddressCase{"foo.com:abc", search("foo.com%3Aabc")},
                    AddressCase{"unknown-scheme:thing", search("unknown-scheme%3Athing")},
                    AddressCase{"view-source:http://ya.ru/", "view-source:http://ya.ru/"}));

// A host with a path is opened, spaces and all; junk and e-mail addresses
// are searched for.
INSTANTIATE_TEST_SUITE_P(
    SpacesAndJunk, InterpretAddress,
    testing::Values(AddressCase{"ru.wikipedia.org/wiki/Лев Толстой", "https://ru.wikipedia.org/wiki/Лев%20Толстой",
                                "http://ru.wikipedia.org/wiki/Лев%20Толстой"},
                    AddressCase{"localhost:8080/a b", "http://localhost:8080/a%20b"},
                    AddressCase{"node.js/some page", search("node.js%2Fsome%20page")},
                    AddressCase{"[::1][::1]", search("%5B%3A%3A1%5D%5B%3A%3A1%5D")},
                    AddressCase{"\"foo:bar\"", search("%22foo%3Abar%22")},
                    AddressCase{"anna@mail.ru", search("anna%40mail.ru")},
                    // A path with spaces on a host of the user's own network.
                    AddressCase{"foo/bar baz", "http://foo/bar%20baz"},
                    AddressCase{"user@foo/z z", "http://user@foo/z%20z"},
                    AddressCase{"plonk/ #", "http://plonk/%20#"},
                    AddressCase{"mozilla/ test /", "http://mozilla/%20test%20/"},
                    // ".invalid" never resolves.
                    AddressCase{"foo.invalid", search("foo.invalid")},
                    AddressCase{"foo.invalid/a", search("foo.invalid%2Fa")},
                    AddressCase{"ya.invalid:8080", search("ya.invalid%3A8080")}));

// Spaces of every kind around the text do not count; a leading "?" searches.
INSTANTIATE_TEST_SUITE_P(
    TrimAndAsk, InterpretAddress,
    testing::Values(AddressCase{"  example.com ", "https://example.com", "http://example.com"},
                    AddressCase{"\u00a0ya.ru\u2009", "https://ya.ru", "http://ya.ru"},
                    AddressCase{"\u3000погода\u202f\n", search("%D0%BF%D0%BE%D0%B3%D0%BE%D0%B4%D0%B0")},
                    AddressCase{"?ya.ru", search("ya.ru")},
                    AddressCase{"? 3.14", search("3.14")},
                    AddressCase{"?", ""}));

TEST(InterpretAddress, ReadsATildeAsTheHomeFolder)
{
  const std::string home = g_get_home_dir();
  const auto file = interpret_address("~/Загрузки/index.html");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->address, Glib::filename_to_uri(home + "/Загрузки/index.html"));
  const auto folder = interpret_address("~");
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->address, Glib::filename_to_uri(home));
}

// "~user" is that user's home folder, as in the shell; under /home for a
// user the system does not know.
INSTANTIATE_TEST_SUITE_P(
    UsersHome, InterpretAddress,
    testing::Values(AddressCase{"~talvira-no-such-user", "file:///home/talvira-no-such-user"},
                    AddressCase{"~talvira-no-such-user/bar", "file:///home/talvira-no-such-user/bar"},
                    AddressCase{"~root/a b.html", "file:///root/a%20b.html"},
                    AddressCase{"~ 5 минут", search("~%205%20%D0%BC%D0%B8%D0%BD%D1%83%D1%82")}));

}  // namespace
