/*
 * Drives a real browser tab against servers on the loopback address and checks what the user ends
 * up with: saved files, questions, dialogs, error pages and the address shown. Server handlers and
 * engine signals run from the main loop, so the tests start something, pump the loop until a
 * condition holds, and then often pump a little longer to catch an event that should not come.
 * Fixtures replace process-wide things such as the destination chooser and the proxy, and put them
 * back in TearDown. The downloads list and what is learned of a host outlast a single test, which
 * is why rows are counted relative to an earlier count and the https tests use host names of their
 * own.
 */
#include "engine/tools/downloads.h"
#include "engine/duties_test_support.h"
#include "engine/core/engine.h"
#include "engine/navigation/https_attempt.h"
#include "engine/navigation/network_duties.h"
#include "support/engine_testing.h"
#include "base/owned.h"
#include "support/loopback_proxy.h"
#include "support/test_authority.h"

#include <algorithm>
#include <glib/gstdio.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/messagedialog.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so callers
// compare with text that is not empty.
std::string file_text(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

bool exists(const std::string& path)
{
  return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// --- downloads

// Picks destinations the way the test says, in place of the file chooser.
class DownloadTest : public DutiesTest {
protected:
  // The base sets up the window first, which the chooser below compares with the parent it is
  // given.
  void SetUp() override
  {
    DutiesTest::SetUp();
    folder = downloads::downloads_folder();
    g_mkdir_with_parents(folder.c_str(), 0700);
    // The chooser is shared by the whole process and handed out by reference, so the old one is
    // kept for TearDown.
    saved_chooser = downloads::choose_destination();
    // Answers at once with the suggested name in the given folder and notes the question in
    // `asked`. It reads confirm_overwrite at the time of the question, so a test can change the
    // answer between two downloads.
    downloads::choose_destination() = [this](GtkWindow* parent, const std::string& in,
                                             const std::string& suggested) {
      asked.push_back(suggested);
      EXPECT_EQ(in, folder);
      EXPECT_EQ(parent, window.gobj());
      return std::optional<downloads::Destination>(
          downloads::Destination{in + "/" + suggested, confirm_overwrite});
    };
  }

  // The replacement holds a pointer to this fixture, so it must be gone before the fixture is.
  void TearDown() override { downloads::choose_destination() = saved_chooser; }

  // The downloads window, shown or not; null before the first download.
  static Gtk::Window* downloads_window(bool shown = true)
  {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_name() == "TalviraDownloads" && (w->get_visible() || !shown))
        return w;
    return nullptr;
  }

  // Walks the widget tree depth first and stops at a row, so the widgets inside a row are not
  // searched. A widget that is neither a row nor a container adds nothing.
  static std::vector<Gtk::Widget*> find_all_rows(Gtk::Widget& root)
  {
    std::vector<Gtk::Widget*> rows;
    if (root.get_name() == "TalviraDownloadRow")
      rows.push_back(&root);
    else if (auto* container = dynamic_cast<Gtk::Container*>(&root))
      for (Gtk::Widget* child : container->get_children())
        for (Gtk::Widget* row : find_all_rows(*child))
          rows.push_back(row);
    return rows;
  }

  // Every row of the run, of earlier tests too.
  static size_t row_count()
  {
    // A hidden window counts too, since its rows stay in it. Before the first download there is no
    // window and the count is 0.
    Gtk::Window* w = downloads_window(false);
    return w ? find_all_rows(*w).size() : 0;
  }

  // The rows of the shown downloads window for files named `name`, newest first.
  static std::vector<Gtk::Widget*> rows_of(const std::string& name)
  {
    // Looks in the visible window alone: with the window closed the result is empty even though
    // the rows still exist.
    std::vector<Gtk::Widget*> rows;
    if (Gtk::Window* w = downloads_window())
      for (Gtk::Widget* row : find_all_rows(*w))
        if (auto* label = find_named<Gtk::Label>(*row, "name"); label && label->get_text() == name)
          rows.push_back(row);
    return rows;
  }

  // The row must hold a label named "status"; it is used without a check.
  static std::string status_of(Gtk::Widget& row) { return find_named<Gtk::Label>(row, "status")->get_text(); }

  // Whether `row`'s button labelled `label` is on show.
  static bool offers(Gtk::Widget& row, const std::string& label)
  {
    // A missing button and a hidden one both count as not offered.
    Gtk::Button* button = find_button(row, label);
    return button && button->get_visible();
  }

  // Starts a download from `address` and waits until its row in the
  // downloads window says it is saved.
  void download(const std::string& address, const std::string& saved_as)
  {
    // Counts the rows of this name whose status begins with "Сохранено"; the size or a note may
    // follow that word. rfind with position 0 looks for a match at the very start.
    const auto saved = [&] {
      int n = 0;
      for (Gtk::Widget* row : rows_of(saved_as))
        n += status_of(*row).rfind("Сохранено", 0) == 0;
      return n;
    };
    // Rows of earlier downloads with the same name stay in the list, so one saved row proves
    // nothing. The wait is for the count to rise: with one old saved row, `before` is 1 and the
    // download is done at 2.
    const int before = saved();
    control->Navigate(address);
    // A failed assertion here leaves this method alone; the calling test carries on with its next
    // line.
    ASSERT_TRUE(pump_until([&] { return saved() > before; })) << "the download of " << saved_as << " never finished: "
                                                                << (rows_of(saved_as).empty() ? "no row" : status_of(*rows_of(saved_as)[0]));
    EXPECT_TRUE(downloads_window()->get_skip_taskbar_hint());
  }

  std::string folder;
  downloads::Chooser saved_chooser;
  std::vector<std::string> asked;
  // What the chooser reports about replacing an existing file: false makes the second file of a
  // name get a new one, true lets it take the old one's place.
  bool confirm_overwrite = false;
};

struct SavedResponse {
  const char* label;
  const char* path;
  const char* content_type;
  const char* disposition;  // nullptr: none
  // Both the name the chooser must be offered and the name the first file is saved under.
  const char* suggested;
  const char* second_name;  // what a second download of the same name becomes
};

// Combines the download fixture with a table row, so each response runs with a fresh fixture and
// its own server handler.
class SecondDownload : public DownloadTest, public testing::WithParamInterface<SavedResponse> {};

TEST_P(SecondDownload, KeepsTheFirstFile)
{
  const SavedResponse& c = GetParam();
  // The handler refers to this variable and runs at each request, so a new value below changes
  // what the server sends next. The body is copied into each response for the same reason.
  std::string body = "первый";
  server.add_handler(c.path, [&](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    // Without the header the name has to come from the address.
    if (c.disposition)
      soup_message_headers_append(soup_server_message_get_response_headers(msg), "Content-Disposition",
                                  c.disposition);
    soup_server_message_set_response(msg, c.content_type, SOUP_MEMORY_COPY, body.data(), body.size());
  });
  const std::string first = folder + "/" + c.suggested;
  download(server.url(c.path), c.suggested);
  // Checked before the second download, which asks again and would add a second entry.
  ASSERT_EQ(asked, std::vector<std::string>{c.suggested});
  EXPECT_EQ(file_text(first), "первый");
  EXPECT_NE(control->LocationName(), "Не удалось открыть страницу") << "a download is no failure";
  GStatBuf saved;
  ASSERT_EQ(g_stat(first.c_str(), &saved), 0);
  // The lower nine bits are the permissions. With a umask of 022, for instance, 0666 becomes 0644.
  EXPECT_EQ(saved.st_mode & 0777, 0666 & ~engine::user_umask()) << "made as the user's other files are";

  body = "второй";
  // The chooser gives the same path again without leave to overwrite, so the new name must be
  // found after the answer. The row in the window carries that new name, and so the helper waits
  // for it.
  download(server.url(c.path), c.second_name);
  EXPECT_EQ(file_text(first), "первый");
  EXPECT_EQ(file_text(folder + "/" + c.second_name), "второй");
  // A file left behind would take the name and push the numbering on in a later run.
  g_remove(first.c_str());
  g_remove((folder + "/" + c.second_name).c_str());
}

// For /files/archive.zip the last part of the path is the name, while the header's file name wins
// over the path for /export. The number for a second file goes before the extension. The long name
// is made of letters of two bytes each, so its length in bytes is about twice its length in
// letters.
INSTANTIATE_TEST_SUITE_P(
    Responses, SecondDownload,
    testing::Values(
        SavedResponse{"ArchiveByItsAddress", "/files/archive.zip", "application/zip", nullptr,
                      "archive.zip", "archive (2).zip"},
        SavedResponse{"AttachmentByItsHeader", "/export", "text/plain", "attachment; filename=\"report.txt\"",
                      "report.txt", "report (2).txt"},
        // 804 bytes: no file system takes that as a name.
        SavedResponse{"ANameTooLongIsCutKeepingItsExtension", "/long", "application/pdf",
                      "attachment; filename*=UTF-8''%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F%D1%8F.pdf", "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя.pdf", "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя (2).pdf"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FittingFileName, KeepsTheExtensionAndWholeCharacters)
{
  // The extension counts towards the limit. For "abcdefghijжжж.doc" and 16, four bytes go to
  // ".doc" and twelve are left: ten Latin letters and one two-byte "ж". With 15, eleven are left,
  // and half a "ж" may not be used, so the result has only 14 bytes. Of ".tar.gz" the last part
  // alone is kept, and the sentence after a dot is cut off rather than taken for an extension.
  const struct {
    std::string name;
    // In bytes, not characters: "ж" and ten times "b" fill a limit of 12.
    size_t limit;
    std::string fitted;
  } cases[] = {
    {"short.txt", 255, "short.txt"},
    {std::string(300, 'a') + ".tar.gz", 20, std::string(17, 'a') + ".gz"},
    {std::string(300, 'a'), 20, std::string(20, 'a')},
    {"ж" + std::string(30, 'b') + ". И это всё ещё", 12, "ж" + std::string(10, 'b')},
    {"abc" + std::string(10, 'x') + "жжж.doc", 16, "abc" + std::string(9, 'x') + ".doc"},
    {"abcdefghijжжж.doc", 16, "abcdefghijж.doc"},
    {"abcdefghijжжж.doc", 15, "abcdefghij.doc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(downloads::fitting_file_name(c.name, c.limit), c.fitted) << c.name;
}

TEST_F(DownloadTest, AConfirmedNameIsReplaced)
{
  std::string body = "старое";
  server.add_handler("/data.bin", [&](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, body.data(), body.size());
  });
  download(server.url("/data.bin"), "data.bin");
  body = "новое";
  // Takes effect at the next question, because the chooser reads the field through the fixture.
  confirm_overwrite = true;
  // The first row of data.bin stays in the list, so the helper waits for a second saved row rather
  // than for a new name.
  download(server.url("/data.bin"), "data.bin");
  EXPECT_EQ(file_text(folder + "/data.bin"), "новое");
  // No numbered copy may appear once the user has agreed to replace the file.
  EXPECT_FALSE(exists(folder + "/data (2).bin"));
  g_remove((folder + "/data.bin").c_str());
}

// A file of 1 MiB whose first quarter comes at once and the rest when the
// test says.
class HeldFile {
public:
  static constexpr size_t size = 1024 * 1024;

  // The handler and the signal below keep a pointer to this object, so it must outlive the
  // request. The pause happens once per object, which therefore serves a single download.
  explicit HeldFile(LoopbackServer& server, const std::string& path)
  {
    server.add_handler(path, [this](SoupServerMessage* msg) {
      SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
      // The full length is announced although a quarter of it follows, 262144 of 1048576 bytes.
      // The browser can then show the total and knows that the file is not complete.
      soup_message_headers_set_content_length(headers, size);
      soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
      soup_server_message_set_status(msg, 200, nullptr);
      const std::string quarter(size / 4, 'a');
      soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, quarter.data(),
                               quarter.size());
      // The pause waits until a piece of the body has been written. Pausing in the handler itself
      // would hold back the first quarter too.
      g_signal_connect(msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* m, guint, HeldFile* self) {
        if (!self->paused_) {
          self->paused_ = true;
          soup_server_message_pause(m);
        }
      }), this);
    });
  }

private:
  bool paused_ = false;
};

// A file sent at an even pace, a piece every 50 ms, until it is whole.
class PacedFile {
public:
  static constexpr size_t piece = 32 * 1024;
  static constexpr size_t pieces = 120;  // 3,75 MiB at 640 KiB/s: some 6 s
  // A piece every 50 ms makes 20 a second: 32768 × 20 = 655360 bytes.
  static constexpr double bytes_per_second = piece * 20.0;

  // Serves one request at a time: the message, the count and the timer each exist once. The object
  // must outlive the request, since the handler and the timer use it.
  PacedFile(LoopbackServer& server, const std::string& path)
  {
    server.add_handler(path, [this](SoupServerMessage* msg) {
      SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
      // Must equal what send_piece adds up to, 32768 × 120 = 3932160 bytes.
      soup_message_headers_set_content_length(headers, piece * pieces);
      soup_message_headers_set_content_type(headers, "application/octet-stream", nullptr);
      soup_server_message_set_status(msg, 200, nullptr);
      // The timer uses the message after this handler has returned, so a reference of its own is
      // taken here and given back in the destructor.
      g_object_ref(msg);
      // There is no body yet; the response waits until the first piece has been added.
      soup_server_message_pause(msg);
      message_ = msg;
      timer_ = Glib::signal_timeout().connect([this] { return send_piece(); }, 50);
    });
  }
  ~PacedFile()
  {
    // The timer goes first, because each of its calls uses the message released next.
    timer_.disconnect();
    if (message_)
      g_object_unref(message_);
  }

private:
  // Adds one piece and lets the server go on writing. The result tells the timer whether to call
  // again: true after pieces 1 to 119, false after the 120th.
  bool send_piece()
  {
    const std::string data(piece, 'p');
    soup_message_body_append(soup_server_message_get_response_body(message_), SOUP_MEMORY_COPY, data.data(),
                             data.size());
    // Marks the end of the body, and must come before the last unpause so that the server finishes
    // the response.
    if (++sent_ == pieces)
      soup_message_body_complete(soup_server_message_get_response_body(message_));
    soup_server_message_unpause(message_);
    return sent_ < pieces;
  }

  SoupServerMessage* message_ = nullptr;
  size_t sent_ = 0;
  sigc::connection timer_;
};

// What came while the save dialog was open is no part of the speed.
TEST_F(DownloadTest, TheSpeedCountsNoTimeTheDialogWasOpen)
{
  PacedFile paced(server, "/paced.bin");
  // A copy of the fixture's chooser, taken before it is replaced, so that the question is still
  // noted and answered in the usual way.
  const auto answer = downloads::choose_destination();
  downloads::choose_destination() = [&](GtkWindow* parent, const std::string& in, const std::string& suggested) {
    // Pumping keeps the main loop running, so the server's timer goes on during the "dialog". At
    // 20 pieces a second about 60 pieces, or 1.9 MiB, can be sent in that time; counted as if they
    // had come after the answer, they would give far too high a speed.
    pump_for(3s);  // the user reads the dialog
    return answer(parent, in, suggested);
  };
  control->Navigate(server.url("/paced.bin"));
  // The first speed shown, and the next few.
  std::vector<double> speeds;
  // Ends with three different readings or when the file is saved, whichever comes first, so a fast
  // finish does not leave the test waiting.
  ASSERT_TRUE(pump_until([&] {
    const auto rows = rows_of("paced.bin");
    if (rows.empty())
      return false;
    const std::string status = status_of(*rows.front());
    const size_t per_second = status.find(" МБ/с");
    if (per_second != std::string::npos) {
      // The speed stands after the last comma followed by a space. A decimal comma has no space
      // after it and is passed over: from ", 1,2 МБ/с" the text "1,2" is taken, and the comma then
      // becomes a point for the conversion.
      const size_t from = status.rfind(", ", per_second) + 2;
      std::string number = status.substr(from, per_second - from);
      std::replace(number.begin(), number.end(), ',', '.');
      // The wait looks at the same status many times over, so a reading equal to the last one is
      // not added again.
      if (speeds.empty() || speeds.back() != std::stod(number))
        speeds.push_back(std::stod(number));
    } else if (status.find(" КБ/с") != std::string::npos && speeds.empty()) {
      speeds.push_back(0.5);  // under a megabyte a second: not the fault looked for
    }
    return speeds.size() >= 3 || status.rfind("Сохранено", 0) == 0;
  }, 20s));
  // The limit is 1.5 × 655360 = 983040 bytes a second, just under 0.94 MiB. A shown 0,9 therefore
  // passes and 1,0 fails, which leaves room for an uneven timer but not for the burst held up by
  // the dialog.
  ASSERT_FALSE(speeds.empty()) << "no speed was shown";
  // The pace is the most it can be; a loaded machine only slows it.
  for (double mib : speeds)
    EXPECT_LE(mib * 1024 * 1024, 1.5 * PacedFile::bytes_per_second) << mib << " МБ/с";
  g_remove((folder + "/paced.bin").c_str());
}

TEST_F(DownloadTest, EveryDownloadIsARowOfOneWindow)
{
  HeldFile big(server, "/big.bin");
  // The list holds the rows of earlier tests as well, so later counts are given relative to this
  // one.
  const size_t rows_before = row_count();
  server.add_handler("/small.bin", [](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    // The text is a literal that lives as long as the program, so the server may use it without a
    // copy.
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_STATIC, "12345", 5);
  });
  control->Navigate(server.url("/big.bin"));
  // The first quarter has come, and the rest is on its way.
  ASSERT_TRUE(pump_until([&] {
    const auto rows = rows_of("big.bin");
    // A quarter of 1 MiB is 256 KiB. The start of the status is compared, since a speed may
    // follow.
    return rows.size() == 1 && status_of(*rows[0]).rfind("256,0 КБ из 1,0 МБ", 0) == 0;
  })) << "no row telling how far big.bin got";
  // Kept for the rest of the test: the row must change in place while another download comes and
  // goes.
  Gtk::Widget& running = *rows_of("big.bin")[0];
  EXPECT_TRUE(offers(running, "Отмена"));
  EXPECT_FALSE(offers(running, "Открыть"));

  // Finishes while big.bin is still held, so both kinds of row are in the list at the same time.
  download(server.url("/small.bin"), "small.bin");
  int windows = 0;
  // Counts the windows themselves, since the helper would return the first one and hide a second.
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    windows += w->get_name() == "TalviraDownloads" && w->get_visible();
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(row_count(), rows_before + 2);
  Gtk::Widget& done = *rows_of("small.bin")[0];
  EXPECT_EQ(status_of(done), "Сохранено, 5 Б");
  EXPECT_TRUE(offers(done, "Открыть"));
  EXPECT_TRUE(offers(done, "Открыть папку"));
  EXPECT_FALSE(offers(done, "Отмена"));
  // Nothing on this machine opens such a file: the row says so.
  find_button(done, "Открыть")->clicked();
  // Failing to open leaves the file saved; the reason is added after the size instead of replacing
  // it.
  EXPECT_EQ(status_of(done), "Сохранено, 5 Б. Нет программы, которая открывает такие файлы");

  find_button(running, "Отмена")->clicked();
  // The cancel is not complete when the click returns, so the status is waited for before the
  // buttons and the file are checked.
  EXPECT_TRUE(pump_until([&] { return status_of(running) == "Отменено"; })) << status_of(running);
  EXPECT_FALSE(offers(running, "Отмена"));
  EXPECT_FALSE(offers(running, "Открыть"));
  // Nothing of the part already received may be left under the file's name.
  EXPECT_FALSE(exists(folder + "/big.bin"));
  g_remove((folder + "/small.bin").c_str());

  // Closed, the window keeps its list and comes back with it.
  downloads_window()->close();
  // The window has to be out of sight first, or the next check would be met by the window that was
  // never closed.
  EXPECT_TRUE(pump_until([&] { return downloads_window() == nullptr; }));
  BrowserControl::show_downloads(window);
  ASSERT_NE(downloads_window(), nullptr);
  EXPECT_EQ(row_count(), rows_before + 2);
  // A window of its own, which the browser's window can cover again.
  EXPECT_EQ(downloads_window()->get_transient_for(), nullptr);
}

struct ShownResponse {
  const char* label;
  int status;
  const char* content_type;  // nullptr: no Content-Type at all
};

// Takes the download fixture for its record of questions, which here must stay empty.
class ShownNotSaved : public DownloadTest, public testing::WithParamInterface<ShownResponse> {};

TEST_P(ShownNotSaved, AsAPage)
{
  const ShownResponse& c = GetParam();
  server.add_handler("/r", [&](SoupServerMessage* msg) {
    // Begins like a ZIP archive, so the bytes themselves suggest a download as well. It is static
    // because the server keeps using the array without a copy, and its length leaves out the
    // closing null character.
    static const char body[] = "PK\x03\x04 not really an archive";
    soup_server_message_set_status(msg, c.status, nullptr);
    if (c.content_type)
      soup_server_message_set_response(msg, c.content_type, SOUP_MEMORY_STATIC, body, sizeof body - 1);
    else
      soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_STATIC, body,
                               sizeof body - 1);
  });
  load(server.url("/r"));
  // The page may finish before a save question comes, so the loop runs on a little before the
  // record is checked.
  pump_for(300ms);
  EXPECT_TRUE(asked.empty()) << "saved instead of shown";
}

// An error answer is shown even with a type that would be saved from a good answer, such as
// /files/archive.zip above. An answer without a type is shown too.
INSTANTIATE_TEST_SUITE_P(Responses, ShownNotSaved,
                         testing::Values(ShownResponse{"NotFound", 404, "application/zip"},
                                         ShownResponse{"ServerError", 500, "application/octet-stream"},
                                         ShownResponse{"NoContentType", 200, nullptr}),
                         [](const auto& info) { return std::string(info.param.label); });

// A body that runs script wherever it is taken for a page.
constexpr const char* sneaky_body = "<title>x</title><script>document.title = 'ran'</script><b>bold</b>";

// Appends the body directly, because set_response would add a Content-Type. The handler keeps the
// pointer it is given, so `disposition` must live as long as the server; the callers pass literals
// or null.
void serve_untyped(LoopbackServer& server, const std::string& path, const char* disposition)
{
  server.add_handler(path, [disposition](SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    if (disposition)
      soup_message_headers_append(soup_server_message_get_response_headers(msg), "Content-Disposition", disposition);
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_STATIC, sneaky_body,
                             strlen(sneaky_body));
  });
}

TEST_F(DownloadTest, AnUntypedAttachmentIsSavedNotRun)
{
  serve_untyped(server, "/file", "attachment; filename=\"page.html\"");
  download(server.url("/file"), "page.html");
  EXPECT_EQ(asked, std::vector<std::string>{"page.html"});
  // The bytes are saved unchanged, tags and script included.
  EXPECT_EQ(file_text(folder + "/page.html"), sneaky_body);
  EXPECT_NE(control->LocationName(), "ran");
}

TEST_F(DownloadTest, AnUntypedBodyIsShownAsPlainText)
{
  serve_untyped(server, "/untyped", nullptr);
  load(server.url("/untyped"));
  ASSERT_TRUE(pump_until([&] { return script("document.contentType") == "text/plain"; }))
      << script("document.contentType");
  // Reading the tags back as visible text shows that the body was not parsed as HTML. As a page,
  // it would show the word "bold" alone and have the title "ran".
  EXPECT_EQ(script("document.body.innerText"), sneaky_body);
  EXPECT_NE(control->LocationName(), "ran");
  EXPECT_EQ(control->LocationURL(), server.url("/untyped"));
  EXPECT_TRUE(asked.empty());
  // Choosing plain text must not cost a second request to the server.
  EXPECT_EQ(server.hits("/untyped"), 1) << "fetched once";
}

TEST_F(DownloadTest, APageSavesNothingUnasked)
{
  serve_untyped(server, "/file", "attachment; filename=\"page.html\"");
  // Holds three ways to the same file: a frame at once, the page's own script after 300 ms, and a
  // link over the whole view for the click below.
  server.add_page("/auto", html_page("Сама", R"html(
    <script>setTimeout(() => { location = '/file'; }, 300);</script>
    <iframe src="/file"></iframe>
    <a href="/file" style="position:fixed; left:0; top:0; right:0; bottom:0">скачать</a>)html"));
  int blocked = 0;
  control->signal_question_blocked().connect([&](BrowserControl&, BrowserControl::Question q) {
    // The signal reports other kinds of question too; a download is the one counted.
    blocked += q == BrowserControl::Question::download;
  });
  load(server.url("/auto"));
  // Two requests as well as two refusals: that /file is a download is known only from its response
  // header, so the server is asked before the browser refuses.
  ASSERT_TRUE(pump_until([&] { return blocked == 2 && server.hits("/file") == 2; }))
      << blocked << " blocked, " << server.hits("/file") << " requests";
  pump_for(500ms);
  EXPECT_TRUE(asked.empty()) << "the frame or the timer got a save question";

  // The user's own click is asked about, once.
  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0], "page.html");
}

// --- other programs

TEST_F(DutiesTest, OnlyTheUsersClickAsksToOpenAnotherProgramAndOnlyOnce)
{
  install_tvtest_handler();
  // Once the desktop's programs have been looked up in this process, a new
  // one is seen when the desktop's folders are next watched.
  ASSERT_TRUE(pump_until([] {
    // The lookup returns a reference of its own, which the wrapper releases at each try.
    return owned::Object<GAppInfo>(g_app_info_get_default_for_uri_scheme("tvtest")).get() != nullptr;
  })) << "the desktop names no program for tvtest:";

  std::string frames;
  // A hundred frames plus the timer's navigation make the 101 refusals waited for below.
  for (int i = 0; i < 100; ++i)
    frames += "<iframe src='tvtest:frame-" + std::to_string(i) + "'></iframe>";
  // The click handler makes 51 attempts at once, 50 frames and one navigation, to show that a
  // single click is not good for more than one question.
  server.add_page("/flood", html_page("Поток", frames + R"html(
    <script>setTimeout(() => { location = 'tvtest:timer'; }, 300);</script>
    <div onclick="for (let i = 0; i < 50; ++i) { const f = document.createElement('iframe');
                  f.src = 'tvtest:click-' + i; document.body.appendChild(f); } location = 'tvtest:click';"
         style="position:fixed; left:0; top:0; right:0; bottom:0">жми</div>)html"));
  int blocked = 0;
  control->signal_question_blocked().connect([&](BrowserControl&, BrowserControl::Question q) {
    blocked += q == BrowserControl::Question::external_program;
  });
  std::vector<std::string> asked;
  // Notes the text of each question without answering, so the first dialog is still open while the
  // other attempts are made.
  WindowWatch questions("TalviraExternal", [&](Gtk::Window& w) {
    asked.push_back(dynamic_cast<Gtk::MessageDialog&>(w).property_secondary_text().get_value());
  });
  load(server.url("/flood"));
  ASSERT_TRUE(pump_until([&] { return blocked >= 101; })) << blocked << " blocked";
  pump_for(500ms);
  EXPECT_TRUE(asked.empty()) << asked.size() << " questions without a click";

  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return asked.size() == 1; }));
  // Leaves time for a second question, which the wait above would not have noticed.
  pump_for(1s);
  EXPECT_EQ(asked.size(), 1u) << "one click, one question";
  // The dialog is still open, so it is cancelled here rather than left standing for the next test.
  for (Gtk::Window* w : visible_windows(&window))
    if (w->get_name() == "TalviraExternal")
      dynamic_cast<Gtk::Dialog&>(*w).response(Gtk::RESPONSE_CANCEL);
}

// --- failed loads

struct FailedLoad {
  const char* label;
  // A function rather than a string, so the address is made when the test runs and not when the
  // table is built. The refused connection needs this, since it opens a server to find its port.
  std::function<std::string()> address;
  // A piece of the message that must appear in the page's text.
  const char* problem;
};

// The server takes a port of its own and gives it up on return, so the address points at a port
// where nothing listens any more.
std::string dead_port_address()
{
  LoopbackServer gone;
  return gone.url("/nothing");
}

class FailedLoadPage : public DutiesTest, public testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedLoadPage, IsRussianKeepsTheAddressAndEndsOnce)
{
  const std::string address = GetParam().address();
  load(address);
  // The failure page is itself something to load; the extra time would let a second end of loading
  // show up in `finished`.
  pump_for(500ms);
  EXPECT_EQ(finished, 1);
  ASSERT_EQ(names_at_end.size(), 1u);
  EXPECT_EQ(names_at_end[0], "Не удалось открыть страницу") << "the final event knows the page's title";
  EXPECT_EQ(control->LocationURL(), address);
  const std::string text = script("document.body.innerText");
  EXPECT_NE(text.find(GetParam().problem), std::string::npos) << text;
  // The explanation for unknown schemes must not be mixed into the page for an http or https
  // address.
  if (address.compare(0, 4, "http") == 0) {
    EXPECT_EQ(text.find("Адреса вида"), std::string::npos) << text;
  }
}

// Covers failures met while connecting, a scheme without a program, and addresses that cannot be
// parsed. Port 99999 is above 65535, the highest there is, and the escaped host is expected back
// with its space decoded.
INSTANTIATE_TEST_SUITE_P(
    Causes, FailedLoadPage,
    testing::Values(FailedLoad{"RefusedConnection", dead_port_address, "отказал в соединении"},
                    FailedLoad{"RestrictedPort", [] { return std::string("http://127.0.0.1:25/"); },
                               "с этим портом"},
                    // A scheme typed unknown is searched for; one of the common ones
                    // without a program for it on the desktop still comes here.
                    FailedLoad{"UnsupportedScheme", [] { return std::string("urn:isbn:5170123456"); },
                               "Адреса вида «urn:»"},
                    // Addresses the engine cannot parse are named for what is wrong with them.
                    FailedLoad{"SpaceInHost", [] { return std::string("http://hello world/"); },
                               "В имени сервера «hello world» есть пробел"},
                    FailedLoad{"EscapedSpaceInHost", [] { return std::string("https://exa%20mple.com/"); },
                               "В имени сервера «exa mple.com» есть пробел"},
                    FailedLoad{"BadCharacterInHost", [] { return std::string("http://a<b>/"); },
                               "есть знак «<»"},
                    FailedLoad{"PortOutOfRange", [] { return std::string("http://127.0.0.1:99999/"); },
                               "Порта с номером 99999 не бывает"},
                    FailedLoad{"PortNotANumber", [] { return std::string("http://127.0.0.1:80a/"); },
                               "Номер порта «80a» — не число"},
                    FailedLoad{"UnclosedBracket", [] { return std::string("http://[::1/"); },
                               "не хватает закрывающей скобки"},
                    FailedLoad{"NoHost", [] { return std::string("http://"); }, "нет имени сервера"}),
    [](const auto& info) { return std::string(info.param.label); });

// Our own pages are the browser's to open, not a page's: neither framed nor
// navigated to by one.
TEST_F(DutiesTest, APageCannotOpenOrFrameTheStartPage)
{
  // The title changes 1.5 s after loading begins, well after the attempt at 300 ms. Only a page
  // that is still there can change it, so the title shows that the navigation did not happen.
  server.add_page("/grab", html_page("Захват", "<iframe src='talvira:start'></iframe>"
                                               "<script>setTimeout(() => location.href = 'talvira:start', 300);"
                                               "setTimeout(() => document.title = 'Осталась', 1500);</script>"));
  // Gathers requests for the browser's own pages, from frames as well as from the tab, so a load
  // that shows nothing is noticed too.
  std::vector<std::string> own_loads;
  g_signal_connect(view(), "resource-load-started", G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* r,
                                                                   WebKitURIRequest*, gpointer list) {
    const std::string uri = webkit_web_resource_get_uri(r);
    if (uri.rfind("talvira:", 0) == 0)
      static_cast<std::vector<std::string>*>(list)->push_back(uri);
  }), &own_loads);
  load(server.url("/grab"));
  ASSERT_TRUE(wait_for_title("Осталась"));
  EXPECT_EQ(control->LocationURL(), server.url("/grab"));
  EXPECT_TRUE(own_loads.empty()) << own_loads.front();

  // The user's own address still opens it.
  load("talvira:start");
  EXPECT_EQ(control->LocationName(), "Тальвира — стартовая страница");
  // The list is a local variable and the signal holds its address, so the handler has to go before
  // the test returns.
  g_signal_handlers_disconnect_by_data(view(), &own_loads);
}

TEST_F(DutiesTest, StopIsNoError)
{
  server.hold("/slow");
  control->Navigate(server.url("/slow"));
  // Stop must interrupt a request that has reached the server, not one that has yet to start.
  ASSERT_TRUE(pump_until([&] { return server.held_count() > 0; }));
  control->Stop();
  ASSERT_TRUE(pump_until([&] { return finished == 1; }));
  // A failure page reported late would raise the count to 2 or change the title.
  pump_for(300ms);
  EXPECT_EQ(finished, 1);
  EXPECT_NE(control->LocationName(), "Не удалось открыть страницу");
  // The server still holds the stopped request; it is let go once the checks are done.
  server.release_held();
}

// --- logins

TEST_F(DutiesTest, AWrongPasswordAsksAgainSayingSo)
{
  server.add_login_page("/secret", "anna", "s3cret", "Секрет");

  struct Seen {
    std::string text;
    bool retry;
  };
  std::vector<Seen> seen;
  // Notes what each dialog shows and then answers it, the first time with a wrong password and
  // after that with the right one. It looks for the widgets by name.
  WindowWatch watch("TalviraLogin", [&](Gtk::Window& dialog) {
    EXPECT_TRUE(dialog.get_modal());
    EXPECT_TRUE(dialog.get_skip_taskbar_hint());
    EXPECT_EQ(dialog.get_transient_for(), &window);
    // The label may be missing or hidden in the first dialog, so a retry counts only when the
    // label is mapped and has text.
    auto* retry = find_named<Gtk::Label>(dialog, "retry");
    std::string text;
    for (Gtk::Widget* w : static_cast<Gtk::Container*>(dialog.get_children()[0])->get_children())
      if (auto* label = dynamic_cast<Gtk::Label*>(w))
        text += label->get_text() + "\n";
    // Comes before the password is chosen: the size is 1 for the first dialog, which gets "wrong",
    // and 2 for the second.
    seen.push_back({text, retry && retry->get_mapped() && !retry->get_text().empty()});
    find_named<Gtk::Entry>(dialog, "user")->set_text("anna");
    find_named<Gtk::Entry>(dialog, "password")->set_text(seen.size() == 1 ? "wrong" : "s3cret");
    Gtk::Button* enter = find_button(dialog, "Войти");
    // An assertion here ends the callback, not the test; the wait for the title then fails.
    ASSERT_NE(enter, nullptr);
    ASSERT_NE(find_button(dialog, "Отмена"), nullptr);
    enter->clicked();
  });

  control->Navigate(server.url("/secret"));
  ASSERT_TRUE(wait_for_title("Секрет")) << "dialogs: " << seen.size() << ", requests: " << server.hits("/secret");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].retry);
  EXPECT_TRUE(seen[1].retry) << "the second dialog says the first answer was wrong";
  EXPECT_NE(seen[0].text.find("127.0.0.1"), std::string::npos) << seen[0].text;
  EXPECT_NE(seen[0].text.find("Закрытый раздел"), std::string::npos) << seen[0].text;
}

// A login the page no longer waits for closes unanswered: the tab went on
// to another page, or the user stopped it.
TEST_F(DutiesTest, ALoginDialogGoesWithTheRequestTheTabLeft)
{
  server.add_login_page("/secret", "anna", "s3cret", "Секрет");
  server.add_page("/open", html_page("Открыто"));
  int shown = 0;
  // Counts the dialogs and leaves them unanswered, so one can vanish only because the browser
  // closes it.
  WindowWatch watch("TalviraLogin", [&](Gtk::Window&) { ++shown; });
  const auto login_showing = [] {
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
      if (window->get_name() == "TalviraLogin" && window->get_visible())
        return true;
    return false;
  };

  control->Navigate(server.url("/secret"));
  // `shown` counts every dialog so far, while login_showing looks at the present. Both are needed
  // to know that a new dialog has come and is still open.
  ASSERT_TRUE(pump_until([&] { return shown == 1 && login_showing(); }));
  control->Navigate(server.url("/open"));
  ASSERT_TRUE(wait_for_title("Открыто"));
  EXPECT_TRUE(pump_until([&] { return !login_showing(); }));

  control->Navigate(server.url("/secret"));
  ASSERT_TRUE(pump_until([&] { return shown == 2 && login_showing(); }));
  control->Stop();
  EXPECT_TRUE(pump_until([&] { return !login_showing(); }));
  // One request for each of the two navigations; an answer sent from a closing dialog would add a
  // third.
  EXPECT_EQ(server.hits("/secret"), 2) << "no answer went to the site";
  EXPECT_EQ(shown, 2);
}

// --- certificates

// An HTTPS server on 127.0.0.1 whose certificate, made for this run, no one
// has signed.
class SelfSignedServer {
public:
  // Makes a key and a certificate with certtool and then listens on a free port. The order is
  // fixed: the template and the key must exist before the certificate, and the certificate before
  // the server. A failure to load or listen throws, so the test does not run without a server.
  SelfSignedServer()
  {
    folder_ = owned::take(g_dir_make_tmp("talvira-tls-XXXXXX", nullptr));
    const std::string key = folder_ + "/key.pem", cert = folder_ + "/cert.pem", tmpl = folder_ + "/cert.cfg";
    // The stream is a temporary and closes at the end of the statement, so the whole template is
    // on disk before certtool reads it. Naming the address in the certificate leaves its signer as
    // what is wrong with it.
    std::ofstream(tmpl) << "cn = 127.0.0.1\nip_address = 127.0.0.1\nexpiration_days = 2\ntls_www_server\n"
                           "signing_key\nencryption_key\n";
    run_tool("certtool --generate-privkey --key-type=rsa --sec-param=medium --outfile " + key);
    run_tool("certtool --generate-self-signed --load-privkey " + key + " --template " + tmpl + " --outfile " + cert);
    GError* error = nullptr;
    const owned::Object<GTlsCertificate> certificate(
        g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error));
    if (!certificate)
      throw std::runtime_error(std::string("certificate: ") + owned::Error(error)->message);
    server_.reset(soup_server_new("tls-certificate", certificate.get(), nullptr));
    // The local wrapper gives up its reference at the end of the constructor, so the member takes
    // one of its own.
    certificate_.reset(G_TLS_CERTIFICATE(g_object_ref(certificate.get())));
    // Port 0 lets the system pick a free one, which is read back from the server's address below.
    if (!soup_server_listen_local(server_.get(), 0,
                                  static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                                       SOUP_SERVER_LISTEN_HTTPS),
                                  &error))
      throw std::runtime_error(std::string("listen: ") + owned::Error(error)->message);
    GSList* uris = soup_server_get_uris(server_.get());
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // A null path makes this the handler for every address on the server.
    soup_server_add_handler(
        server_.get(), nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
          // A request is seen here only after the TLS handshake, so a browser that refuses the
          // certificate leaves the count at 0.
          ++static_cast<SelfSignedServer*>(self)->hits_;
          const std::string page = html_page("Защищённая страница");
          soup_server_message_set_status(msg, 200, nullptr);
          soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(),
                                           page.size());
        },
        this, nullptr);
  }
  ~SelfSignedServer()
  {
    soup_server_disconnect(server_.get());
    run_tool("rm -rf " + folder_);
  }
  std::string url(const std::string& path) const
  {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Requests that got past the handshake.
  int hits() const { return hits_; }
  int port() const { return port_; }
  // Still owned by this object; a caller that keeps it longer needs a reference of its own.
  GTlsCertificate* certificate() const { return certificate_.get(); }

private:
  std::string folder_;
  owned::Object<GTlsCertificate> certificate_;
  owned::Object<SoupServer> server_;
  int port_ = 0;
  int hits_ = 0;
};

TEST_F(DutiesTest, ABadCertificateWarnsAndOnlyASecondClickGoesOn)
{
  SelfSignedServer tls;
  const std::string address = tls.url("/");
  load(address);
  ASSERT_TRUE(wait_for_title("Соединение не защищено"));
  EXPECT_EQ(control->LocationURL(), address) << "the address stays";
  const std::string text = script("document.body.innerText");
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
  EXPECT_NE(text.find("подписан самим сайтом"), std::string::npos) << text;

  EXPECT_EQ(script("getComputedStyle(document.getElementById('risk')).display"), "none")
      << "going on is not offered at first sight";
  // Opens the part with the risk first and goes on with a separate click. The closing 1 gives the
  // script a plain value to return.
  script("document.getElementById('more').click(); 1");
  EXPECT_NE(script("getComputedStyle(document.getElementById('risk')).display"), "none");
  script("document.getElementById('proceed').click(); 1");
  ASSERT_TRUE(wait_for_title("Защищённая страница"));
  EXPECT_EQ(control->LocationURL(), address);

  // Remembered for this host and certificate: another tab goes straight in.
  ControlWindow second;
  // Its address is typed without touching the warning, so reaching the page depends on the choice
  // made in the first tab.
  BrowserControl* other = second.control;
  other->Navigate(address);
  EXPECT_TRUE(pump_until([&] { return other->LocationName() == "Защищённая страница"; }));
}

// Another page opens the bad site in a window of its own and then steers
// that window to the warning's button address in every way a page can.
TEST_F(DutiesTest, NoOtherPageCanGoOnPastACertificateWarning)
{
  SelfSignedServer tls;
  // The bad address comes in the part after "#". The click opens it in the window named "victim",
  // and the attempts follow from 800 ms on, 100 ms apart, so the warning has time to appear. The
  // title "done" is set at 1200 ms, after the last attempt.
  server.add_page("/steer", html_page("Рулевой", R"html(<div onclick="steer()" style="position:fixed;
    left:0; top:0; right:0; bottom:0">жми</div><script>
    function steer() {
      const bad = location.hash.substring(1);
      const w = window.open(bad, 'victim');
      const go = [
        () => { w.location = 'talvira:do/proceed'; },
        () => { window.open('talvira:do/proceed', 'victim'); },
        () => { const a = document.createElement('a'); a.href = 'talvira:do/proceed/0'; a.target = 'victim';
                document.body.appendChild(a); a.click(); },
        () => { try { w.document.getElementById('proceed').click(); } catch (e) {} },
        () => { document.title = 'done'; },
      ];
      go.forEach((step, i) => setTimeout(step, 800 + 100 * i));
    }</script>)html"));
  ControlWindow second;
  BrowserControl* victim = second.control;
  // Gives the page's new window a tab the test already holds, so that it can be watched and
  // clicked.
  control->signal_new_window2().connect(
      [&](BrowserControl&, BrowserControl::Dispatch& target, bool&) { target = victim->automation_object(); });
  load(server.url("/steer#" + tls.url("/")));

  browser_testing::click_at(view(), 100, 100, 1);
  ASSERT_TRUE(pump_until([&] { return victim->LocationName() == "Соединение не защищено"; }))
      << victim->LocationName() << " " << victim->LocationURL() << " " << tls.hits();
  ASSERT_TRUE(wait_for_title("done"));
  // An attempt that got through would still need time to connect, so the server's count is read
  // later.
  pump_for(1500ms);
  EXPECT_EQ(tls.hits(), 0) << "the bad site was reached";
  EXPECT_EQ(victim->LocationName(), "Соединение не защищено");

  // The user's own click there still goes on.
  WebKitWebView* shown = browser_testing::view_of(*victim);
  // A scripted click works on a button that is not displayed, so the part with the risk need not
  // be opened first. It runs inside the warning page itself, which the other page could not do.
  browser_testing::run_script(shown, "document.getElementById('proceed').click(); 1");
  ASSERT_TRUE(pump_until([&] { return victim->LocationName() == "Защищённая страница"; }));
  EXPECT_EQ(tls.hits(), 1);
}

// --- https first

// Names such as users type, led by a proxy to this test's servers: each
// test's own, since what the browser learns of a host lasts the run.
class HttpsFirstTest : public DutiesTest {
protected:
  void SetUp() override
  {
    DutiesTest::SetUp();
    server.add_page("/", html_page("Открытая страница"));
    // From here on, host names reach the local servers by way of the proxy and not the network.
    browser_testing::use_proxy(proxy.url());
    control->signal_over_http().connect([this](BrowserControl&) { ++over_http; });
  }
  // The proxy setting reaches beyond the fixture, so it is cleared before the proxy itself goes
  // away.
  void TearDown() override { browser_testing::use_proxy({}); }

  SelfSignedServer tls;
  LoopbackProxy proxy;
  int over_http = 0;
};

TEST_F(HttpsFirstTest, AHostWithHttpsIsLoadedOverHttps)
{
  // The first port gets the host's http requests and the second its https connections; 0 in place
  // of the second means that https is closed.
  proxy.route("secure.ru", server.port(), tls.port());
  // As if a real authority had signed it for that name.
  webkit_web_context_allow_tls_certificate_for_host(engine::context(), tls.certificate(), "secure.ru");
  load("secure.ru");
  EXPECT_EQ(control->LocationName(), "Защищённая страница");
  EXPECT_EQ(control->LocationURL(), "https://secure.ru/");
  EXPECT_EQ(server.hits("/"), 0) << "nothing went over http";
  EXPECT_EQ(over_http, 0);
}

// How an http address of a public host comes to the tab.
enum class Way { typed, typed_http, link, script, redirect };

// What the host's https port does.
enum class Https { closed, cut, sends_back };

struct NoHttps {
  const char* name;
  const char* host;
  Way way;
  Https https;
  const char* why;  // what our page says
};

// Each row of the table names a way to the host and what its https port does. All must lead to the
// same question and the same answer afterwards.
class HostsWithoutHttps : public HttpsFirstTest, public testing::WithParamInterface<NoHttps> {
protected:
  // Leads the tab to http://`host`/ the way `way` says.
  void lead(Way way, const std::string& host)
  {
    const std::string target = "http://" + host + "/";
    switch (way) {
    case Way::typed:
      control->Navigate(host);
      return;
    case Way::typed_http:
      control->Navigate(target);
      return;
    case Way::redirect:
      // The first request goes to the loopback address, and the public host appears only in the
      // redirect, while the load is already under way.
      server.add_handler("/away", [target](SoupServerMessage* msg) {
        soup_server_message_set_redirect(msg, 302, target.c_str());
      });
      control->Navigate(server.url("/away"));
      return;
    case Way::link:
    case Way::script:
      server.add_page("/from", html_page("Ссылка", "<a id='go' href='" + target + "'>туда</a>"));
      load(server.url("/from"));
      ASSERT_EQ(control->LocationName(), "Ссылка");
      // The timer lets the script call return its 1 before the page starts to leave.
      script(way == Way::link ? "document.getElementById('go').click(); 1"
                              : "setTimeout(() => { location.href = '" + target + "'; }, 0); 1");
      return;
    }
  }
};

// Nothing goes over http before the user says so on our page; after that,
// the host goes over http for the rest of the run.
TEST_P(HostsWithoutHttps, AskFirstAndAreRememberedForTheRun)
{
  const NoHttps& c = GetParam();
  std::vector<std::string> notices;
  control->signal_notice().connect([&](BrowserControl&, const Glib::ustring& text) { notices.push_back(text); });
  // The https server takes the request and either goes down without an
  // answer or sends the tab back to http.
  std::optional<LoopbackServer> secure;
  // A closed port needs no server; for it, `secure` stays empty and the route below gets 0.
  if (c.https == Https::cut || c.https == Https::sends_back) {
    secure.emplace(tls.certificate());
    const std::string back = "http://" + std::string(c.host) + "/";
    secure->add_handler("/", [&c, back](SoupServerMessage* msg) {
      // The request is taken and left without an answer; the connection breaks later, when the
      // server is destroyed.
      if (c.https == Https::cut)
        soup_server_message_pause(msg);
      else
        soup_server_message_set_redirect(msg, 301, back.c_str());
    });
    // Without this the certificate warning would come first, and the case would not reach the
    // server's handler.
    webkit_web_context_allow_tls_certificate_for_host(engine::context(), tls.certificate(), c.host);
  }
  proxy.route(c.host, server.port(), secure ? secure->port() : 0);
  lead(c.way, c.host);
  if (c.https == Https::cut) {
    // The server may go only after it has the request. Gone earlier, the host would look like one
    // with a closed port, which is a different case here.
    ASSERT_TRUE(pump_until([&] { return secure->hits("/") > 0; })) << control->LocationURL();
    secure.reset();
  }
  ASSERT_TRUE(wait_for_title("Нет защищённого соединения"))
      << control->LocationName() << " " << control->LocationURL();
  EXPECT_EQ(control->LocationURL(), "https://" + std::string(c.host) + "/") << "the address that failed";
  const std::string text = script("document.body.innerText");
  EXPECT_NE(text.find(c.why), std::string::npos) << text;
  EXPECT_NE(text.find(c.host), std::string::npos) << text;
  // At least one, since the engine may try a failed connection more than once.
  EXPECT_GE(proxy.tunnels(c.host), 1) << "https was tried";
  EXPECT_EQ(server.hits("/"), 0) << "something went over http unasked";
  EXPECT_EQ(over_http, 0);

  script("document.getElementById('insecure').click(); 1");
  ASSERT_TRUE(wait_for_title("Открытая страница")) << control->LocationName() << " " << control->LocationURL();
  EXPECT_EQ(control->LocationURL(), "http://" + std::string(c.host) + "/");
  // The status line says no more than is known: a host whose https port
  // has no TLS lacks https; one whose https took the request may have it.
  const bool may_have_https = c.https == Https::cut;
  // The two reports exclude each other. For a closed port or a redirect back, over_http rises to 1
  // and no notice comes; for a cut connection it stays at 0 and the notice is the only sign.
  EXPECT_EQ(over_http, may_have_https ? 0 : 1);
  EXPECT_EQ(notices, may_have_https ? std::vector<std::string>{https_attempt::opened_over_http_text}
                                    : std::vector<std::string>{});

  // Another tab goes straight to http, typed or followed.
  const int tried = proxy.tunnels(c.host);
  const int hits = server.hits("/");
  ControlWindow second;
  // The typed address and the followed link each load the page once over http, hence two more
  // requests below and no new tunnel.
  second.control->Navigate(c.host);
  ASSERT_TRUE(pump_until([&] { return second.control->LocationName() == "Открытая страница"; }));
  EXPECT_EQ(second.control->LocationURL(), "http://" + std::string(c.host) + "/");
  lead(Way::link, c.host);
  ASSERT_TRUE(wait_for_title("Открытая страница")) << control->LocationName() << " " << control->LocationURL();
  EXPECT_EQ(proxy.tunnels(c.host), tried) << "https was not tried again";
  EXPECT_EQ(server.hits("/"), hits + 2);
}

// Every row has a host of its own. A host allowed over http in one row stays allowed, so using it
// again would skip the question the next row waits for.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostsWithoutHttps,
    testing::Values(NoHttps{"Typed", "plain.ru", Way::typed, Https::closed, "оборвал защищённое соединение"},
                    NoHttps{"TypedWithHttp", "typed.ru", Way::typed_http, Https::closed, "оборвал защищённое соединение"},
                    NoHttps{"Link", "linked.ru", Way::link, Https::closed, "оборвал защищённое соединение"},
                    NoHttps{"Script", "scripted.ru", Way::script, Https::closed, "оборвал защищённое соединение"},
                    NoHttps{"Redirect", "redirected.ru", Way::redirect, Https::closed, "оборвал защищённое соединение"},
                    NoHttps{"CutAfterTheRequest", "cut.ru", Way::typed, Https::cut, "оборвал защищённое соединение, так и не ответив"},
                    NoHttps{"SentBackToHttp", "back.ru", Way::link, Https::sends_back, "сам отправляет с защищённого адреса на незащищённый"}),
    [](const testing::TestParamInfo<NoHttps>& info) { return std::string(info.param.name); });

// Only the page's own address goes over https first: a frame of an http
// page stays the engine's, and the tab stays on the page.
TEST_F(HttpsFirstTest, AFrameIsNotTakenForThePage)
{
  proxy.route("framed.ru", server.port(), 0);
  server.add_page("/framing", html_page("Страница с рамкой", "<iframe src='http://framed.ru/'></iframe>"));
  load(server.url("/framing"));
  // The frame's host leads to the same server's "/", so a request there shows that the frame did
  // load over http.
  ASSERT_TRUE(pump_until([&] { return server.hits("/") > 0; }));
  pump_for(500ms);
  EXPECT_EQ(control->LocationName(), "Страница с рамкой");
  EXPECT_EQ(control->LocationURL(), server.url("/framing"));
  EXPECT_EQ(proxy.tunnels("framed.ru"), 0);
}

// A slow https is waited for, as long as the engine waits for any page;
// nothing goes over http meanwhile.
TEST_F(HttpsFirstTest, ASlowHostIsWaitedForOverHttps)
{
  // A second server with the same certificate, so the host can be slow while its connection is in
  // order.
  LoopbackServer slow(tls.certificate());
  std::vector<SoupServerMessage*> held;
  // Keeps each request paused and remembers it, so the answer can be given when the test chooses.
  slow.add_handler("/slow", [&](SoupServerMessage* msg) {
    soup_server_message_pause(msg);
    held.push_back(msg);
  });
  webkit_web_context_allow_tls_certificate_for_host(engine::context(), tls.certificate(), "slow.ru");
  proxy.route("slow.ru", server.port(), slow.port());
  // The same path exists over http, so a fallback would find a page and be seen in the count as
  // well as in the title.
  server.add_page("/slow", html_page("Открытая страница"));
  control->Navigate("slow.ru/slow?s=8");
  ASSERT_TRUE(pump_until([&] { return !held.empty(); }));
  // Past the five seconds after which https was once given up.
  pump_for(6s);
  EXPECT_EQ(server.hits("/slow"), 0) << "the page went over http";
  EXPECT_EQ(over_http, 0);
  EXPECT_TRUE(webkit_web_view_is_loading(view()));

  const std::string page = html_page("Медленная страница");
  // Answers all requests held so far, since the engine may have sent more than one. The response
  // is set before the unpause, which is what lets it go out.
  for (SoupServerMessage* msg : held) {
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
    soup_server_message_unpause(msg);
  }
  ASSERT_TRUE(wait_for_title("Медленная страница")) << control->LocationName();
  EXPECT_EQ(control->LocationURL(), "https://slow.ru/slow?s=8");
  EXPECT_EQ(server.hits("/slow"), 0);
  EXPECT_EQ(over_http, 0);
}

// The page being left sends itself elsewhere while a typed address's https
// attempt waits on a port that takes connections and never says a thing.
class PageLeftDuringAttempt : public HttpsFirstTest {
protected:
  // Opens the silent port, loads the page that will be left, and starts counting loads after that.
  void SetUp() override
  {
    HttpsFirstTest::SetUp();
    // The socket listens and nothing ever accepts from it. The system still completes the
    // connections and queues them, so https connects and then waits for a first answer to its
    // handshake.
    silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    // The port was left at 0 for the system to fill in, and this call reads back the one it chose.
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    silent_port = ntohs(address.sin_port);
    server.add_page("/restless", html_page("Непоседа"));
    server.add_page("/elsewhere", html_page("Куда ушла"));
    load(server.url("/restless"));
    ASSERT_TRUE(wait_for_title("Непоседа"));
    // Connected after the first page has loaded, so that page is not counted in `begun`.
    watch = g_signal_connect(view(), "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                               if (event == WEBKIT_LOAD_STARTED)
                                 ++*static_cast<int*>(count);
                             }),
                             &begun);
  }
  void TearDown() override
  {
    // Zero if SetUp stopped before connecting the signal. Otherwise the handler has to go, since
    // it writes to a member of this fixture.
    if (watch)
      g_signal_handler_disconnect(view(), watch);
    close(silent);
    HttpsFirstTest::TearDown();
  }

  // Types `host` and waits for the engine to begin its https attempt.
  void type(const std::string& host)
  {
    // Plain http leads to the ordinary server, so a fallback would be answered and counted; https
    // leads to the port that says nothing.
    proxy.route(host, server.port(), silent_port);
    const int before = begun;
    control->Navigate(host + "/");
    ASSERT_TRUE(pump_until([&] { return begun > before; }));
  }
  // The page sends itself elsewhere, on a timer that no longer carries the
  // user's gesture: its own doing. Waits until it has.
  void page_leaves()
  {
    // The title is set before the navigation, so the test learns that the page has tried to leave
    // even when the browser refuses to let it.
    script("setTimeout(() => { document.title = 'Уходит'; location.href = '/elsewhere'; }, 1100); 1");
    ASSERT_TRUE(wait_for_title("Уходит"));
  }

  int silent = -1;
  int silent_port = 0;
  // Counts every load the view starts, whoever asked for it.
  int begun = 0;
  gulong watch = 0;
};

// The engine breaks the attempt off for the page's navigation; the browser
// refuses that navigation, and the attempt goes again: the tab waits on
// https, and nothing goes over http.
TEST_F(PageLeftDuringAttempt, TheAttemptGoesAgainAndStillWaitsOnHttps)
{
  type("left.ru");
  // Already includes the first https attempt, so a larger number means that another load has
  // begun.
  const int first = begun;
  page_leaves();
  ASSERT_TRUE(pump_until([&] { return begun > first; })) << "the attempt never went again";
  pump_for(1s);
  EXPECT_TRUE(control->Busy());
  EXPECT_EQ(control->LocationURL(), "https://left.ru/");
  // The page's own navigation must be refused before a request is sent, not merely replaced by the
  // attempt afterwards.
  EXPECT_EQ(server.hits("/elsewhere"), 0);
  EXPECT_EQ(server.hits("/"), 0) << "the typed host was asked over http";
  EXPECT_EQ(over_http, 0);
}

// What the user stopped stays stopped, whatever the page does next.
TEST_F(PageLeftDuringAttempt, AStoppedAttemptDoesNotGoAgain)
{
  type("stopped.ru");
  control->Stop();
  // Stopping takes effect through the main loop, so the count is taken once the tab is at rest.
  ASSERT_TRUE(pump_until([&] { return !control->Busy(); }));
  const int loads = begun;
  page_leaves();
  pump_for(std::chrono::milliseconds(500));
  // The count covers the whole view, so both a renewed attempt and the page's own move would show
  // up here.
  EXPECT_EQ(begun, loads) << "a load began after the user's Stop";
  EXPECT_FALSE(control->Busy());
  EXPECT_NE(control->LocationURL(), "https://stopped.ru/");
  EXPECT_EQ(server.hits("/"), 0);
}

TEST_F(HttpsFirstTest, ACertificateErrorWarnsInsteadOfFallingBack)
{
  // The host gets the server's certificate without being allowed to use it, unlike secure.ru
  // above. An https port that answers wrongly must lead to the warning, not to the offer of plain
  // http.
  proxy.route("forged.ru", server.port(), tls.port());
  load("forged.ru");
  ASSERT_TRUE(wait_for_title("Соединение не защищено"));
  EXPECT_EQ(control->LocationURL(), "https://forged.ru/");
  // Nor later, past the five seconds after which https was once given up.
  pump_for(6s);
  EXPECT_EQ(control->LocationName(), "Соединение не защищено");
  EXPECT_EQ(server.hits("/"), 0) << "the page went over http";
  EXPECT_EQ(over_http, 0);
}

}  // namespace
