#include "address/address_display.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

// The rules are the ones WebKitGTK's engine shows addresses by, so that an
// address reads the same in the box, the status line and the page's own
// window as it did while the engine drew it, and with the same ICU data.

namespace {

using Text = std::u16string;

// `uri` without the "user:password@" of its authority, if any.
std::string without_credentials(const std::string& uri)
{
  const size_t slashes = uri.find("://");
  if (slashes == std::string::npos || uri.find_first_of("/?#") < slashes)
    return uri;
  const size_t start = slashes + 3;
  const size_t end = std::min(uri.find_first_of("/?#", start), uri.size());
  const size_t at = end > start ? uri.rfind('@', end - 1) : std::string::npos;
  if (at == std::string::npos || at < start)
    return uri;
  return uri.substr(0, start) + uri.substr(at + 1);
}

bool is_hex(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c)
{
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

void append_escaped(std::string& out, unsigned char byte)
{
  constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

std::optional<Text> utf16(const std::string& utf8)
{
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, utf8.data(), utf8.size(), &error);
  if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
    return std::nullopt;
  Text text(length, u'\0');
  error = U_ZERO_ERROR;
  u_strFromUTF8(text.data(), length, nullptr, utf8.data(), utf8.size(), &error);
  if (U_FAILURE(error))
    return std::nullopt;
  return text;
}

std::string utf8(const Text& text)
{
  UErrorCode error = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, text.data(), text.size(), &error);
  std::string out(length, '\0');
  error = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length, nullptr, text.data(), text.size(), &error);
  return U_SUCCESS(error) ? out : std::string();
}

// The code point at `i`, moving `i` past it.
UChar32 next_code_point(const Text& text, size_t& i)
{
  UChar32 c;
  U16_NEXT(text.data(), i, text.size(), c);
  return c;
}

bool is_digit_or_punctuation(UChar32 c)
{
  return (c >= '!' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// Digits and the punctuation a host may hold.
bool is_host_punctuation(UChar32 c)
{
  if (!is_digit_or_punctuation(c))
    return false;
  return std::string_view("#%/:?@[\\]").find(static_cast<char>(c)) == std::string_view::npos;
}

bool is_of_script(UChar32 c, UScriptCode script)
{
  UErrorCode error = U_ZERO_ERROR;
  const UScriptCode found = uscript_getScript(c, &error);
  return U_SUCCESS(error) && found == script;
}

// Letters of a script that pass for Latin ones or for punctuation.
bool passes_for_another(UScriptCode script, UChar32 c)
{
  switch (script) {
  case USCRIPT_ARMENIAN:
    return c == 0x0548 || c == 0x054D || c == 0x0551 || c == 0x0555 || c == 0x0578 || c == 0x057D || c == 0x0581 ||
           c == 0x0585;
  case USCRIPT_TAMIL:
    return c == 0x0BE6;
  case USCRIPT_CANADIAN_ABORIGINAL:
    return c == 0x146D || c == 0x146F || c == 0x1472 || c == 0x14AA || c == 0x157C || c == 0x1587 || c == 0x15AF ||
           c == 0x15B4 || c == 0x15C5 || c == 0x15DE || c == 0x15E9 || c == 0x15F1 || c == 0x15F4 || c == 0x166D ||
           c == 0x166E;
  case USCRIPT_THAI:
    return c == 0x0E01;
  default:
    return false;
  }
}

// Such a letter beside a character of another script, other than a digit or
// a host's punctuation. The pair is compared as 16-bit units, as the engine
// compares it.
bool is_lookalike_pair(UScriptCode script, char16_t first, char16_t second)
{
  return passes_for_another(script, first) && !(is_of_script(second, script) || is_host_punctuation(second));
}

bool is_lookalike_sequence(UScriptCode script, std::optional<UChar32> previous, UChar32 c)
{
  if (script == USCRIPT_ARABIC) {
    // An Arabic diacritic on anything but a character of the Arabic
    // script: not on another diacritic, not on a tatweel.
    const bool diacritic = c >= 0x064B && c <= 0x065F;
    return diacritic && !(previous && is_of_script(*previous, USCRIPT_ARABIC));
  }
  if (!previous || *previous == '/')
    return false;
  const auto unit = [](UChar32 code_point) { return static_cast<char16_t>(code_point); };
  return is_lookalike_pair(script, unit(c), unit(*previous)) || is_lookalike_pair(script, unit(*previous), unit(c));
}

// Characters that pass for punctuation, for a Latin letter or for the lock,
// sorted.
constexpr UChar32 lookalikes[] = {
  0x00BC, 0x00BD, 0x00BE,  // fractions
  0x01C0, 0x01C3,          // clicks
  0x0237, 0x0251, 0x0261,  // dotless j, alpha, script g
  0x02D0,                  // triangular colon
  0x0335, 0x0337, 0x0338,  // combining strokes and solidi
  0x0589,                  // Armenian full stop
  0x05B4, 0x05B9, 0x05BA, 0x05BC, 0x05C1, 0x05C2, 0x05C3, 0x05C4, 0x05F4,  // Hebrew points and punctuation
  0x0609, 0x060A, 0x0650, 0x0660, 0x066A, 0x06D4, 0x06F0,  // Arabic signs, kasra, zeros, full stop
  0x0701, 0x0702, 0x0703, 0x0704,  // Syriac stops and colons
  0x1735,                          // Philippine punctuation
  0x1D04, 0x1D0F, 0x1D1C, 0x1D20, 0x1D21, 0x1D22,  // small capitals
  0x1E9C, 0x1E9D,                  // long s with strokes
  0x1ECD,                          // o with dot below
  0x1EFE, 0x1EFF,                  // y with loop
  0x2010, 0x2011, 0x2024, 0x2027, 0x2039, 0x203A, 0x2041, 0x2044, 0x2052,  // hyphens, dots, quotes, slashes
  0x2153, 0x2154, 0x2155, 0x2156, 0x2157, 0x2158, 0x2159, 0x215A, 0x215B, 0x215C, 0x215D, 0x215E,
  0x215F,                                  // fractions
  0x2212, 0x2215, 0x2216, 0x2236,          // minus, slashes, ratio
  0x233F, 0x23AE, 0x244A, 0x2571, 0x2572,  // slashes and bars
  0x29F6, 0x29F8, 0x2AFB, 0x2AFD,          // solidi
  0x2FF0, 0x2FF1, 0x2FF2, 0x2FF3, 0x2FF4, 0x2FF5, 0x2FF6, 0x2FF7, 0x2FF8, 0x2FF9, 0x2FFA,
  0x2FFB,                                  // ideographic description
  0x3002, 0x3008, 0x3014, 0x3015, 0x3033, 0x3035,  // ideographic stop, brackets, kana repeat halves
  0x321D, 0x321E,                                  // parenthesized Korean
  0x33AE, 0x33AF, 0x33C6, 0x33DF,                  // squared units
  0xA731, 0xA771, 0xA789,                          // small capital s, dum, modifier colon
  0xFE14, 0xFE15, 0xFE3F, 0xFE5D, 0xFE5E,          // vertical and small forms
  0xFF0E, 0xFF0F, 0xFF61,                          // full and half width stops and solidus
  0xFFFC, 0xFFFD,                                  // replacement characters
  0x1F50F, 0x1F510, 0x1F511, 0x1F512, 0x1F513,     // locks and key
};

constexpr bool sorted(const UChar32* begin, const UChar32* end)
{
  for (const UChar32* c = begin + 1; c < end; ++c)
    if (c[-1] >= c[0])
      return false;
  return true;
}
static_assert(sorted(std::begin(lookalikes), std::end(lookalikes)), "looked up by binary search");

// Whether `c` after `previous` could make a host pass for another: a
// character nobody sees, blank space, one of the look-alikes, or a letter
// of a script that imitates another beside that other script.
bool is_lookalike(std::optional<UChar32> previous, UChar32 c)
{
  if (!u_isprint(c) || u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
    return true;
  const UBlockCode block = ublock_getCode(c);
  if (block == UBLOCK_IPA_EXTENSIONS || block == UBLOCK_DESERET)
    return true;
  if (std::binary_search(std::begin(lookalikes), std::end(lookalikes), c))
    return true;
  if (c == 0x0307)  // a dot above a dotless i or j, or a vav
    return previous == 0x0237 || previous == 0x0131 || previous == 0x05D5;
  if (c == '.')
    return false;
  for (UScriptCode script : {USCRIPT_ARMENIAN, USCRIPT_TAMIL, USCRIPT_CANADIAN_ABORIGINAL, USCRIPT_THAI, USCRIPT_ARABIC})
    if (is_lookalike_sequence(script, previous, c))
      return true;
  return false;
}

constexpr UScriptCode readable_scripts[] = {
  USCRIPT_COMMON, USCRIPT_INHERITED, USCRIPT_ARABIC, USCRIPT_ARMENIAN, USCRIPT_BOPOMOFO,
  USCRIPT_CANADIAN_ABORIGINAL, USCRIPT_DEVANAGARI, USCRIPT_DESERET, USCRIPT_GUJARATI, USCRIPT_GURMUKHI,
  USCRIPT_HANGUL, USCRIPT_HAN, USCRIPT_HEBREW, USCRIPT_HIRAGANA, USCRIPT_KATAKANA_OR_HIRAGANA,
  USCRIPT_KATAKANA, USCRIPT_LATIN, USCRIPT_TAMIL, USCRIPT_THAI, USCRIPT_YI,
};

// Every character of `host` in a script that imitates no other, and no
// look-alike among them.
bool in_readable_scripts(const Text& host)
{
  std::optional<UChar32> previous;
  for (size_t i = 0; i < host.size();) {
    const UChar32 c = next_code_point(host, i);
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &error);
    if (U_FAILURE(error) ||
        std::find(std::begin(readable_scripts), std::end(readable_scripts), script) == std::end(readable_scripts))
      return false;
    if (is_lookalike(previous, c))
      return false;
    previous = c;
  }
  return true;
}

bool is_ascii_digit(char16_t c)
{
  return c >= '0' && c <= '9';
}

bool russian_letter(char16_t c)
{
  return (c >= 0x0430 && c <= 0x044F) || c == 0x0451 || is_ascii_digit(c) || c == '-';
}

// A Cyrillic top-level domain and the letters its registry allows below it.
struct CyrillicDomain {
  std::u16string_view suffix;
  bool (*allowed)(char16_t);
};

const CyrillicDomain cyrillic_domains[] = {
  {u".рф", russian_letter},
  {u".рус", russian_letter},
  {u".москва", russian_letter},
  {u".дети", russian_letter},
  {u".онлайн", russian_letter},
  {u".сайт", russian_letter},
  {u".орг", russian_letter},
  {u".бел",
   [](char16_t c) {
     return russian_letter(c) || c == 0x0456 || c == 0x045E || c == 0x2019;
   }},
  {u".қаз",
   [](char16_t c) {
     return russian_letter(c) || c == 0x04D9 || c == 0x0493 || c == 0x049B || c == 0x04A3 || c == 0x04E9 ||
            c == 0x04B1 || c == 0x04AF || c == 0x04BB || c == 0x0456;
   }},
  {u".укр",
   [](char16_t c) { return russian_letter(c) || c == 0x0491 || c == 0x0404 || c == 0x0456 || c == 0x0457; }},
  {u".срб",
   [](char16_t c) {
     return (c >= 0x0430 && c <= 0x0438) || (c >= 0x043A && c <= 0x0448) || c == 0x0452 || c == 0x0458 ||
            c == 0x0459 || c == 0x045A || c == 0x045B || c == 0x045F || is_ascii_digit(c) || c == '-';
   }},
  {u".мкд",
   [](char16_t c) {
     return (c >= 0x0430 && c <= 0x0438) || (c >= 0x043A && c <= 0x0448) || c == 0x0453 || c == 0x0455 ||
            c == 0x0458 || c == 0x0459 || c == 0x045A || c == 0x045C || c == 0x045F || is_ascii_digit(c) || c == '-';
   }},
  {u".мон", [](char16_t c) { return russian_letter(c) || c == 0x04E9 || c == 0x04AF; }},
  {u".бг",
   [](char16_t c) {
     return (c >= 0x0430 && c <= 0x044A) || c == 0x044C || (c >= 0x044E && c <= 0x0450) || c == 0x045D ||
            is_ascii_digit(c) || c == '-';
   }},
};

// Whether the registry of a Cyrillic top-level domain allows only letters
// that cannot mix, and the name below it keeps to them.
bool allowed_by_registry(std::u16string_view host)
{
  if (!host.empty() && host.back() == '.')
    host.remove_suffix(1);
  for (const CyrillicDomain& domain : cyrillic_domains) {
    if (host.size() < domain.suffix.size() || host.substr(host.size() - domain.suffix.size()) != domain.suffix)
      continue;
    // Only the second level: registrars below it have rules of their own.
    const std::u16string_view name = host.substr(0, host.size() - domain.suffix.size());
    for (auto c = name.rbegin(); c != name.rend() && *c != '.'; ++c)
      if (!domain.allowed(*c))
        return false;
    return true;
  }
  return false;
}

const UIDNA* idna()
{
  static UIDNA* const converter = [] {
    UErrorCode error = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                      UIDNA_NONTRANSITIONAL_TO_ASCII,
                                  &error);
    return U_SUCCESS(error) ? made : nullptr;
  }();
  return converter;
}

constexpr int32_t longest_host = 2048;

// `host` with its punycode decoded, when that gives a name that cannot pass
// for another; nothing when it stays as it is.
std::optional<Text> readable_host(const Text& host)
{
  if (host.empty() || host.size() > static_cast<size_t>(longest_host) || !idna())
    return std::nullopt;
  std::array<UChar, longest_host> buffer;
  UErrorCode error = U_ZERO_ERROR;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length =
      uidna_nameToUnicode(idna(), host.data(), host.size(), buffer.data(), buffer.size(), &info, &error);
  // Hosts the engine loads anyway: empty or long labels and stray hyphens.
  constexpr uint32_t tolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                 UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(error) || (info.errors & ~tolerated))
    return std::nullopt;
  const Text decoded(buffer.data(), length);
  if (decoded == host || (!in_readable_scripts(decoded) && !allowed_by_registry(decoded)))
    return std::nullopt;
  return decoded;
}

// Whether `text`, leading blanks and controls aside, begins with "mailto:".
bool is_mailto(const Text& text)
{
  constexpr std::string_view scheme = "mailto";
  size_t j = 0;
  bool leading = true;
  for (char16_t c : text) {
    if (leading && c <= ' ')
      continue;
    leading = false;
    if (c == '\t' || c == '\n' || c == '\r')
      continue;
    if (j == scheme.size())
      return c == ':';
    if (c > 0x7F || (c | 0x20) != scheme[j])
      return false;
    ++j;
  }
  return false;
}

// The hosts of `text`, as the ranges they take: those of a mail address
// after each "@" (outside quotes, up to the query), or that of a
// hierarchical address.
void find_hosts(const Text& text, std::vector<std::pair<size_t, size_t>>& hosts)
{
  if (is_mailto(text)) {
    size_t current = 0;
    while (true) {
      const size_t start = text.find_first_of(u"\"@?", current);
      if (start == Text::npos || text[start] == '?')
        return;
      current = start + 1;
      if (text[start] == '@') {
        const size_t end = text.find_first_of(u">,?", current);
        hosts.emplace_back(current, (end == Text::npos ? text.size() : end) - current);
        if (end == Text::npos)
          return;
        current = end;
        continue;
      }
      // A quoted string, with its escapes.
      while (true) {
        const size_t stop = text.find_first_of(u"\"\\", current);
        if (stop == Text::npos)
          return;
        current = stop + 1;
        if (text[stop] == '"')
          break;
        if (current == text.size())
          return;
        ++current;
      }
    }
  }
  const size_t separator = text.find(u"://");
  if (separator == Text::npos)
    return;
  for (size_t i = 0; i < separator; ++i) {
    const char16_t c = text[i];
    const bool scheme_character = (c < 0x80 && std::isalnum(static_cast<unsigned char>(c))) || c == '+' ||
                                  c == '-' || c == '.';
    if (!scheme_character)
      return;
  }
  const size_t authority = separator + 3;
  const size_t end = std::min(text.find_first_of(u":/?#", authority), text.size());
  const size_t at = text.rfind(u'@', end - 1);
  const size_t start = at == Text::npos ? authority : at + 1;
  hosts.emplace_back(start, end - start);
}

// `text` with every host that can be shown in Unicode so shown.
Text with_readable_hosts(const Text& text)
{
  std::vector<std::pair<size_t, size_t>> hosts;
  find_hosts(text, hosts);
  Text result = text;
  // From the last, so that the earlier ranges stay where they were.
  for (auto host = hosts.rbegin(); host != hosts.rend(); ++host)
    if (const std::optional<Text> readable = readable_host(text.substr(host->first, host->second)))
      result.replace(host->first, host->second, *readable);
  return result;
}

Text nfc(const Text& text)
{
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFCInstance(&error);
  if (U_FAILURE(error))
    return text;
  const int32_t length = unorm2_normalize(normalizer, text.data(), text.size(), nullptr, 0, &error);
  if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
    return text;
  Text normal(length, u'\0');
  error = U_ZERO_ERROR;
  unorm2_normalize(normalizer, text.data(), text.size(), normal.data(), length, &error);
  return U_SUCCESS(error) ? normal : text;
}

// `text` with every look-alike escaped as its UTF-8 bytes.
std::string escape_lookalikes(const Text& text)
{
  std::string out;
  std::optional<UChar32> previous;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const UChar32 c = next_code_point(text, i);
    const std::string character = utf8(text.substr(start, i - start));
    if (is_lookalike(previous, c))
      for (unsigned char byte : character)
        append_escaped(out, byte);
    else
      out += character;
    previous = c;
  }
  return out;
}

// The address as the user reads it: escapes of bytes past ASCII decoded
// where they make UTF-8, punycode hosts decoded where safe, and whatever
// could deceive escaped.
std::string readable_address(const std::string& address)
{
  std::string decoded;
  bool punycode = false;
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    if (c == '%' && i + 2 < address.size() && is_hex(address[i + 1]) && is_hex(address[i + 2])) {
      const int byte = hex_value(address[i + 1]) * 16 + hex_value(address[i + 2]);
      // ASCII escapes keep their meaning ("%2F" is no "/").
      if (byte > 0x7F)
        decoded += static_cast<char>(byte);
      else
        decoded.append(address, i, 3);
      i += 2;
      continue;
    }
    decoded += c;
    const size_t n = decoded.size();
    if (c == '-' && n >= 4 && (decoded[n - 4] | 0x20) == 'x' && (decoded[n - 3] | 0x20) == 'n' && decoded[n - 2] == '-')
      punycode = true;
  }
  std::optional<Text> text = utf16(decoded);
  if (!text) {
    // Not UTF-8 once decoded: every byte past ASCII stays escaped.
    std::string escaped;
    for (unsigned char byte : decoded)
      if (byte > 0x7F)
        append_escaped(escaped, byte);
      else
        escaped += static_cast<char>(byte);
    text = utf16(escaped);
  }
  if (punycode)
    text = with_readable_hosts(*text);
  return escape_lookalikes(nfc(*text));
}

}  // namespace

std::string shown_address(const std::string& uri)
{
  // The page's source is shown under the page's own address.
  constexpr std::string_view source = "view-source:";
  if (uri.compare(0, source.size(), source) == 0)
    return std::string(source) + shown_address(uri.substr(source.size()));
  const std::string address = without_credentials(uri);
  if (address.empty())
    return address;
  return readable_address(address);
}
