/*
 * Checks the media side of the control: whether common video formats are playable, and what the
 * user is told when a video is not. The first two tests load pages from the loopback server and
 * read either script answers or the notice signal. The last needs no page and fixes the exact
 * wording of media_errors::status_line.
 */
#include "browser_control/media_errors.h"
#include "browser_control/duties_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The separator goes before every name but the first: {"a", "b"} gives "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& names)
{
  std::string all;
  for (const std::string& name : names)
    all += (all.empty() ? "" : ", ") + name;
  return all;
}

// What video sites ask before they play anything: the formats they serve,
// for a plain element and for a media source stream.
TEST_F(DutiesTest, TheCodecsSitesServeArePlayable)
{
  const auto missing = media_errors::missing_codec_packages();
  if (!missing.empty())
    GTEST_SKIP() << "not installed here: " << joined(missing) << " (scripts/setup.sh installs them)";
  server.add_page("/media", html_page("Видео"));
  load(server.url("/media"));
  for (const char* type : {"video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"", "video/webm; codecs=\"vp9, opus\""}) {
    // The type holds double quotes around its codecs, so the script wraps it in single ones.
    const std::string quoted = std::string("'") + type + "'";
    // "probably" is the strongest answer canPlayType gives; a "maybe" fails the test.
    EXPECT_EQ(script("document.createElement('video').canPlayType(" + quoted + ")"), "probably") << type;
    EXPECT_EQ(script("String(MediaSource.isTypeSupported(" + quoted + "))"), "true") << type;
  }
}

// A video that cannot play, alone and as the last of its sources; one
// that plays, or has more sources to try, says nothing.
TEST_F(DutiesTest, AVideoThatCannotPlaySaysSoAndWhatIsMissing)
{
  std::vector<std::string> notices;
  control->signal_notice().connect([&](BrowserControl&, const Glib::ustring& text) { notices.push_back(text); });
  // The type says MP4 but the content is 4096 letters, so the file is fetched without trouble and
  // then cannot be decoded.
  server.add_page("/broken.mp4", std::string(4096, 'x'), "video/mp4");
  server.add_page("/alone", html_page("Одно видео", "<video src=\"/broken.mp4\"></video>"));
  server.add_page("/sources", html_page("Несколько", "<video><source src=\"/broken.mp4\" type=\"video/mp4\">"
                                                      "<source src=\"/broken.mp4?2\"></video>"));
  // Built with this machine's missing packages, so the test holds whether or not the codecs are
  // installed. The literal wording is checked in the test below.
  const std::string expected = media_errors::status_line(4, true, media_errors::missing_codec_packages());
  for (const char* page : {"/alone", "/sources"}) {
    notices.clear();
    load(server.url(page));
    ASSERT_TRUE(pump_until([&] { return !notices.empty(); })) << page << ": no word about the video";
    // A second notice would arrive in this time and break the comparison with a list of one. On
    // "/sources" that would happen if the first failed source were reported as well.
    pump_for(200ms);
    EXPECT_EQ(notices, std::vector<std::string>{expected}) << page;
  }
}

TEST(MediaErrorLine, NamesWhatFailedAndTheMissingPackages)
{
  // The codes are those of the HTML MediaError. Missing packages change the line for codes 3 and
  // 4, with the singular for one package and the plural for two. Code 1, an aborted load, gives an
  // empty line even when a package is missing.
  const struct {
    int code;
    bool video;
    std::vector<std::string> missing;
    const char* line;
  } cases[] = {
    {4, true, {"gstreamer1.0-libav"}, " Видео не воспроизводится: нет кодеков, не установлен пакет gstreamer1.0-libav"},
    {3, false, {"gstreamer1.0-libav", "gstreamer1.0-plugins-bad"},
     " Звук не воспроизводится: нет кодеков, не установлены пакеты gstreamer1.0-libav, gstreamer1.0-plugins-bad"},
    {4, true, {}, " Видео не воспроизводится: формат не поддерживается"},
    {2, false, {}, " Звук не загрузился: ошибка сети"},
    {1, true, {"gstreamer1.0-libav"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media_errors::status_line(c.code, c.video, c.missing), c.line) << c.code;
}

}  // namespace
