/*
 * Tests video and sound from the page's question about formats to the picture on the screen. Pages
 * come from the fixture's local server, and their state is read back by running scripts in them
 * and polling until it changes. The notice test and the table test meet in one function that words
 * the failure: the first compares what the user is told with its result, the second pins down its
 * exact text. The full-screen test reads a real pixel of the screen, since a script can say that a
 * video plays while nothing is drawn.
 */
#include "engine/page/media_errors.h"
#include "engine/duties_test_support.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string joined(const std::vector<std::string>& names)
{
  // The separator goes in only once something is there: {\"a\", \"b\"} gives \"a, b\", and an
  // empty list gives an empty string.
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
    // The type has double quotes inside it, so the script's string literal is put in single ones.
    const std::string quoted = std::string("'") + type + "'";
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
  // The bytes arrive without trouble but are no video, so the failure is one of format and not of
  // the network.
  server.add_page("/broken.mp4", std::string(4096, 'x'), "video/mp4");
  server.add_page("/alone", html_page("Одно видео", "<video src=\"/broken.mp4\"></video>"));
  server.add_page("/sources", html_page("Несколько", "<video><source src=\"/broken.mp4\" type=\"video/mp4\">"
                                                      "<source src=\"/broken.mp4?2\"></video>"));
  // Built from the packages missing on this machine, so the test holds both with and without the
  // codecs installed.
  const std::string expected = media_errors::status_line(4, true, media_errors::missing_codec_packages());
  for (const char* page : {"/alone", "/sources"}) {
    // The handler stays connected for both pages and only appends, so the first page's notice must
    // go before the second loads.
    notices.clear();
    load(server.url(page));
    ASSERT_TRUE(pump_until([&] { return !notices.empty(); })) << page << ": no word about the video";
    // The wait above ends at the first notice. This one leaves time for a second, which the
    // comparison with a list of one would then catch.
    pump_for(200ms);
    EXPECT_EQ(notices, std::vector<std::string>{expected}) << page;
  }
}

// Three seconds of a red picture, 64×36, VP8 in WebM.
constexpr const char* red_video_base64 =
    "GkXfowEAAAAAAAAQQoKFd2VibQBCh4ECQoWBAhhTgGcBAAAAAAAFWhFNm3QBAAAAAAAAjE27AQAAAAAAABJTq4QVSalmU6yIAAAA"
    "AAAAAJhNuwEAAAAAAAASU6uEFlSua1OsiAAAAAAAAAEF7JoBAAAAAAAAElOrhBBDp3BTrIj//////////027AQAAAAAAABJTq4Qc"
    "U7trU6yIAAAAAAAABPjsmgEAAAAAAAASU6uEElTDZ1OsiP//////////FUmpZgEAAAAAAABhKtexgw9CQESJiECncAAAAAAATYCl"
    "R1N0cmVhbWVyIG1hdHJvc2thbXV4IHZlcnNpb24gMS4yMi4wAFdBmUdTdHJlYW1lciBNYXRyb3NrYSBtdXhlcgBEYYgLXlNl5KuE"
    "KBZUrmsBAAAAAAAAX64BAAAAAAAAVteBAYOBAXPFiJFNePRK3AQ6I+ODhAX14QBTboZWaWRlbwDgAQAAAAAAACOwgUC6gSSagQJV"
    "sAEAAAAAAAAQVbmBAVWxgQZVuoEGVbuBBoaGVl9WUDgAH0O2dQEAAAAAAAEe54EAo8KBAACAkAMAnQEqQAAkAABHCIWFiJmEiAIC"
    "AnWqA/gD+gIHO4YdMbPFmQD+/W7z/+Rv4+dG/8jj//xKnuOJ4//8RoCjloEAZADRAQABEBAAGAAYWC/0AAiMAACjloEAyADRAQAB"
    "EBAAGAAYWC/0AAiMAACjloEBLADRAQABEBAAGAAYWC/0AAiMAACjloEBkADRAQABEBAAGAAYWC/0AAiMAACjloEB9ADRAQABEBAA"
    "GAAYWC/0AAiMAACjloECWADRAQABEBAAGAAYWC/0AAiMAACjlYECvACxAQABEBAUYABhYL/QACIwAKOWgQMgANEBAAEQEAAYABhY"
    "L/QACIwAAKOWgQOEANEBAAEQEAAYABhYL/QACIwAAB9DtnUBAAAAAAABI+eCA+irggEqo8KBAACAkAMAnQEqQAAkAABHCIWFiJmE"
    "iAICAnWqA/gD+gIHO4YdMbPFmQD+/W7z/+Rv4+dG/8jj//xKnuOJ4//8RoCjloEAZADRAQABEBAAGAAYWC/0AAiMAACjloEAyADR"
    "AQABEBAAGAAYWC/0AAiMAACjloEBLADRAQABEBAAGAAYWC/0AAiMAACjloEBkADRAQABEBAAGAAYWC/0AAiMAACjloEB9ADRAQAB"
    "EBAAGAAYWC/0AAiMAACjloECWADRAQABEBAAGAAYWC/0AAiMAACjlYECvACxAQABEBAUYABhYL/QACIwAKOWgQMgANEBAAEQEAAY"
    "ABhYL/QACIwAAKOWgQOEANEBAAEQEAAYABhYL/QACIwAAB9DtnUBAAAAAAABI+eCB9CrggEvo8KBAACAkAMAnQEqQAAkAABHCIWF"
    "iJmEiAICAnWqA/gD+gIHO4YdMbPFmQD+/W7z/+Rv4+dG/8jj//xKnuOJ4//8RoCjloEAZADRAQABEBAAGAAYWC/0AAiMAACjloEA"
    "yADRAQABEBAAGAAYWC/0AAiMAACjloEBLADRAQABEBAAGAAYWC/0AAiMAACjloEBkADRAQABEBAAGAAYWC/0AAiMAACjloEB9ADR"
    "AQABEBAAGAAYWC/0AAiMAACjloECWADRAQABEBAAGAAYWC/0AAiMAACjlYECvACxAQABEBAUYABhYL/QACIwAKOWgQMgANEBAAEQ"
    "EAAYABhYL/QACIwAAKOWgQOEANEBAAEQEAAYABhYL/QACIwAABxTu2sBAAAAAAAAVrsBAAAAAAAAE7OBALcBAAAAAAAAB/eBAfGC"
    "AXC7AQAAAAAAABSzggPotwEAAAAAAAAH94EB8YICmrsBAAAAAAAAFLOCB9C3AQAAAAAAAAf3gQHxggPJ";

// What the screen shows at the middle of `widget`, as the X server has it.
guint32 colour_at_middle_of(Gtk::Widget& widget)
{
  int x = 0, y = 0;
  // The origin is in screen coordinates, while the allocation of a widget that draws in its
  // parent's window is relative to that window, so the two are added. With origin (100, 50) and an
  // allocation of 300×200 at (0, 40), the point is (250, 190).
  widget.get_window()->get_origin(x, y);
  const auto allocation = widget.get_allocation();
  x += allocation.get_x() + allocation.get_width() / 2;
  y += allocation.get_y() + allocation.get_height() / 2;
  // Taken from the root window, so it is the finished screen and not what the widget believes it
  // drew.
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  // Black stands for a failed read; reddish() refuses it, so a caller that polls simply tries
  // again.
  if (!pixel)
    return 0;
  const guchar* p = gdk_pixbuf_read_pixels(pixel);
  // Packs the three bytes as 0xRRGGBB: 255, 0, 0 becomes 0xff0000.
  const guint32 rgb = (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
  g_object_unref(pixel);
  return rgb;
}

bool reddish(guint32 rgb)
{
  // Lossy video and colour conversion shift the values, so a range is accepted: 0xe01010 passes
  // with 224, 16 and 16, while white fails on its green.
  return (rgb >> 16) > 180 && ((rgb >> 8) & 0xff) < 80 && (rgb & 0xff) < 80;
}

TEST_F(DutiesTest, AFullScreenVideoShowsItsPicture)
{
  gsize length = 0;
  guchar* video = g_base64_decode(red_video_base64, &length);
  // The length is passed because the video holds zero bytes, at which a plain C string would end.
  // The string is a copy, so the decoded buffer can be freed right after.
  server.add_page("/red.webm", std::string(reinterpret_cast<char*>(video), length), "video/webm");
  g_free(video);
  // The clip is short, so it loops to be still playing while the checks below poll. Muted, it can
  // start without a user's gesture where autoplay with sound is held back.
  server.add_page("/video", html_page("Видео", "<video id=v src=/red.webm autoplay muted loop"
                                               " style='width: 300px; height: 200px'></video>"));
  load(server.url("/video"));
  ASSERT_TRUE(pump_until([&] { return script("String(document.getElementById('v').currentTime > 0)") == "true"; }))
      << "the video never played";
  // requestFullscreen() returns a promise and takes effect later. The closing 1 gives the script a
  // plain result, and the next line waits for the change itself.
  script("document.getElementById('v').requestFullscreen(); 1");
  ASSERT_TRUE(pump_until([&] { return script("String(!!document.fullscreenElement)") == "true"; }));
  EXPECT_TRUE(pump_until([&] { return reddish(colour_at_middle_of(*control)); }))
      << "the screen shows #" << std::hex << colour_at_middle_of(*control) << " where the video is";

  // Leaving full screen and then the page leaves the page process whole.
  int crashed = 0;
  // The plus turns the lambda into a plain function pointer, which a C signal needs. It can
  // capture nothing, so the counter travels as the user data.
  g_signal_connect(view(), "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, gint, gpointer n) {
    ++*static_cast<int*>(n);
  }), &crashed);
  // Escape goes to the widget with the focus, so the page must have it first.
  gtk_widget_grab_focus(GTK_WIDGET(view()));
  press_key(window, GDK_KEY_Escape);
  ASSERT_TRUE(pump_until([&] { return script("String(!!document.fullscreenElement)") == "false"; }));
  server.add_page("/next", html_page("Следующая"));
  load(server.url("/next"));
  // The new title shows that a page process still answers; the counter shows that none ended on
  // the way.
  EXPECT_EQ(control->LocationName(), "Следующая");
  EXPECT_EQ(crashed, 0);
  // The view belongs to the fixture and outlives the counter, so the handler is found by that
  // pointer and removed.
  g_signal_handlers_disconnect_by_data(view(), &crashed);
}

TEST(MediaErrorLine, NamesWhatFailedAndTheMissingPackages)
{
  // Missing packages decide the text for codes 3 and 4, with the singular for one package and the
  // plural for two. With none missing, 4 blames the format and 2 the network. Code 1 gives an
  // empty line even when a package is missing. The leading space is part of the text.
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
