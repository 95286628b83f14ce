#include "engine/tools/downloads.h"

#include "engine/windows/view_window.h"
#include "engine/core/engine.h"
#include "engine/page/page_duties.h"
#include "engine/core/page_state.h"
#include "dialogs/save_chooser.h"
#include "base/throttle.h"
#include "windowing/dialog_hints.h"
#include "base/owned.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <unistd.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace downloads {
namespace {

constexpr goffset max_text_bytes = 8 * 1024 * 1024;

// An untyped body fetched into a private file, then shown as plain text in
// the view it was meant for.
class TextJob {
public:
  TextJob(WebKitDownload* download, WebKitWebView* view)
      : download_(owned::ref(download)), view_(owned::ref(view))
  {
    const std::string dir = Glib::build_filename(Glib::get_user_cache_dir(), "talvira");
    g_mkdir_with_parents(dir.c_str(), 0700);
    // g_mkstemp_full writes the name it made over the X's.
    path_ = Glib::build_filename(dir, "shown-as-text-XXXXXX");
    const int fd = g_mkstemp_full(&path_[0], O_RDWR, 0600);
    if (fd >= 0)
      close(fd);
    g_signal_connect(download_.get(), "decide-destination", G_CALLBACK(decide_destination_cb), this);
    g_signal_connect(download_.get(), "failed", G_CALLBACK(failed_cb), this);
    g_signal_connect(download_.get(), "finished", G_CALLBACK(finished_cb), this);
  }

  ~TextJob()
  {
    g_signal_handlers_disconnect_by_data(download_.get(), this);
    g_unlink(path_.c_str());
  }

private:
  static gboolean decide_destination_cb(WebKitDownload* download, gchar*, gpointer self)
  {
    auto* job = static_cast<TextJob*>(self);
    const owned::String uri(g_filename_to_uri(job->path_.c_str(), nullptr, nullptr));
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
  }

  static void failed_cb(WebKitDownload*, GError*, gpointer self) { static_cast<TextJob*>(self)->failed_ = true; }

  static void finished_cb(WebKitDownload* download, gpointer self)
  {
    auto* job = static_cast<TextJob*>(self);
    gchar* text = nullptr;
    gsize size = 0;
    if (!job->failed_ && g_file_get_contents(job->path_.c_str(), &text, &size, nullptr)) {
      const owned::Bytes bytes(g_bytes_new_take(text, size));
      const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
      webkit_web_view_load_bytes(job->view_.get(), bytes.get(), "text/plain", nullptr, uri);
    }
    Glib::signal_idle().connect_once([job] { delete job; });
  }

  owned::Object<WebKitDownload> download_;
  owned::Object<WebKitWebView> view_;
  std::string path_;
  bool failed_ = false;
};

std::optional<Destination> run_file_chooser(GtkWindow* parent, const std::string& folder,
                                            const std::string& suggested_name)
{
  const auto path = prompts::SaveChooser(parent, folder, suggested_name).ask();
  if (!path)
    return std::nullopt;
  // The chooser hands back an existing file only after asking to replace it.
  return Destination{*path, g_file_test(path->c_str(), G_FILE_TEST_EXISTS) != FALSE};
}

}  // namespace

std::string fitting_file_name(const std::string& name, size_t limit)
{
  if (name.size() <= limit)
    return name;
  // An extension is a short last part after a dot, not a sentence's end.
  constexpr size_t longest_extension = 16;
  const size_t dot = name.rfind('.');
  const std::string extension =
      dot != std::string::npos && dot > 0 && name.size() - dot <= longest_extension ? name.substr(dot) : "";
  size_t keep = limit - extension.size();
  // Never cut a character in two.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return name.substr(0, keep) + extension;
}

namespace {

std::string plain_name(const char* suggested)
{
  std::string name = Glib::path_get_basename(suggested && *suggested ? suggested : "download");
  if (name.empty() || name == "." || name == ".." || name == G_DIR_SEPARATOR_S)
    name = "download";
  // Room is left for the " (2)" a second file of the name gets.
  constexpr size_t room_for_counter = 15;
  return fitting_file_name(name, 255 - room_for_counter);
}

// "1,5 МБ": sizes as Russian writes them, with a decimal comma.
std::string size_text(double bytes)
{
  static const char* const units[] = {"Б", "КБ", "МБ", "ГБ", "ТБ"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  if (unit == 0)
    return std::to_string(static_cast<long long>(bytes)) + " " + units[0];
  const long long tenths = std::llround(bytes * 10);
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + units[unit];
}

std::string time_text(double seconds)
{
  const long long s = std::max(1LL, std::llround(seconds));
  if (s < 60)
    return std::to_string(s) + " с";
  if (s < 3600)
    return std::to_string((s + 30) / 60) + " мин";
  return std::to_string(s / 3600) + " ч " + std::to_string(s % 3600 / 60) + " мин";
}

class DownloadsWindow;
DownloadsWindow& downloads_window();

// One download in the list: asks where to save, then shows how it goes.
// Made for every download the engine starts; it joins the list once the
// user has chosen where to, and stays there for the run.
class Row : public Gtk::ListBoxRow {
public:
  explicit Row(WebKitDownload* download)
      : download_(owned::ref(download)),
        box_(Gtk::ORIENTATION_VERTICAL, 4),
        buttons_(Gtk::ORIENTATION_HORIZONTAL, 6),
        cancel_("Отмена"),
        open_("Открыть"),
        open_folder_("Открыть папку")
  {
    set_name("TalviraDownloadRow");
    set_activatable(false);
    box_.set_border_width(8);
    name_.set_name("name");
    status_.set_name("status");
    for (Gtk::Label* label : {&name_, &status_}) {
      label->set_xalign(0);
      label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    }
    Pango::AttrList bold;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    bold.insert(weight);
    name_.set_attributes(bold);
    cancel_.signal_clicked().connect([this] { webkit_download_cancel(download_.get()); });
    open_.signal_clicked().connect([this] { open(path_, "Нет программы, которая открывает такие файлы"); });
    open_folder_.signal_clicked().connect(
        [this] { open(Glib::path_get_dirname(path_), "Нет программы, которая открывает папки"); });
    buttons_.pack_end(cancel_, Gtk::PACK_SHRINK);
    buttons_.pack_end(open_folder_, Gtk::PACK_SHRINK);
    buttons_.pack_end(open_, Gtk::PACK_SHRINK);
    box_.pack_start(name_, Gtk::PACK_SHRINK);
    box_.pack_start(bar_, Gtk::PACK_SHRINK);
    box_.pack_start(status_, Gtk::PACK_SHRINK);
    box_.pack_start(buttons_, Gtk::PACK_SHRINK);
    add(box_);
    show_all();
    open_.hide();
    open_folder_.hide();

    g_signal_connect(download_.get(), "decide-destination", G_CALLBACK(decide_destination_cb), this);
    g_signal_connect(download_.get(), "notify::estimated-progress", G_CALLBACK(progress_cb), this);
    g_signal_connect(download_.get(), "failed", G_CALLBACK(failed_cb), this);
    g_signal_connect(download_.get(), "finished", G_CALLBACK(finished_cb), this);
  }

  ~Row() override
  {
    idle_.disconnect();
    g_signal_handlers_disconnect_by_data(download_.get(), this);
    if (!over_)
      webkit_download_cancel(download_.get());
  }

private:
  // With the desktop's program for it; where there is none, the row says so.
  void open(const std::string& path, const char* no_program)
  {
    const owned::String uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
    GError* error = nullptr;
    if (uri && g_app_info_launch_default_for_uri(uri.get(), nullptr, &error))
      return;
    const owned::Error failure(error);
    status_.set_text(saved_text() + ". " + no_program);
  }

  std::string saved_text() const
  {
    return "Сохранено, " + size_text(static_cast<double>(webkit_download_get_received_data_length(download_.get())));
  }

  // Until the row is in the list, nobody else owns it.
  void drop_unlisted()
  {
    over_ = true;
    if (!get_parent())
      Glib::signal_idle().connect_once([this] { delete this; });
  }

  // The chooser runs from the loop, not inside WebKit's signal.
  void ask_destination(const std::string& suggested)
  {
    idle_ = Glib::signal_idle().connect([this, suggested] {
      WebKitWebView* view = webkit_download_get_web_view(download_.get());
      // A page saves nothing the user did not ask for, and asks once at a time.
      if (view && !page_duties::begin_question(view, page_duties::Question::download)) {
        webkit_download_cancel(download_.get());
        return false;
      }
      const auto chosen = choose_destination()(view_window::toplevel_of(view), downloads_folder(), suggested);
      if (view)
        page_duties::end_question(view);
      if (!chosen || over_) {
        webkit_download_cancel(download_.get());
        return false;
      }
      path_ = safe_destination(*chosen);
      webkit_download_set_allow_overwrite(download_.get(), chosen->overwrite_confirmed && path_ == chosen->path);
      const owned::String uri(g_filename_to_uri(path_.c_str(), nullptr, nullptr));
      webkit_download_set_destination(download_.get(), uri.get());
      name_.set_text(Glib::path_get_basename(path_));
      status_.set_text("Начинается…");
      listed(view_window::toplevel_of(view));
      return false;
    });
  }

  void listed(GtkWindow* parent);

  void on_progress()
  {
    const double p = webkit_download_get_estimated_progress(download_.get());
    bar_.set_fraction(std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0);
    if (!over_)
      report_.ask();
  }

  // Received, of how much, how fast, and how long it will take yet.
  void report()
  {
    if (over_)
      return;
    const double received = static_cast<double>(webkit_download_get_received_data_length(download_.get()));
    WebKitURIResponse* response = webkit_download_get_response(download_.get());
    const double total = response ? static_cast<double>(webkit_uri_response_get_content_length(response)) : 0;
    const double elapsed = webkit_download_get_elapsed_time(download_.get());
    std::string text = size_text(received);
    if (total > 0)
      text += " из " + size_text(total);
    if (const double speed = recent_speed(elapsed, received); speed > 0) {
      text += ", " + size_text(speed) + "/с";
      if (total > received)
        text += ", осталось " + time_text((total - received) / speed);
    }
    status_.set_text(text);
  }

  // Bytes a second over the last few seconds. The engine holds what comes
  // while the save dialog is open and hands it over at once when it closes:
  // that burst is no part of it, so the count starts half a second in.
  double recent_speed(double elapsed, double received)
  {
    constexpr double burst_s = 0.5, window_s = 5.0, shortest_s = 0.5;
    if (elapsed < burst_s)
      return 0;
    samples_.push_back({elapsed, received});
    while (samples_.size() > 2 && elapsed - samples_[1].elapsed >= window_s)
      samples_.pop_front();
    const Sample& from = samples_.front();
    if (elapsed - from.elapsed < shortest_s || received <= from.received)
      return 0;
    return (received - from.received) / (elapsed - from.elapsed);
  }

  void on_failed(GError* error)
  {
    report_.cancel();
    failed_ = true;
    drop_unlisted();
    cancel_.hide();
    status_.set_text(g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)
                         ? "Отменено"
                         : "Не удалось сохранить");
  }

  void on_finished()
  {
    report_.cancel();
    over_ = true;
    if (failed_)
      return;
    bar_.set_fraction(1.0);
    // The engine writes under the mask that keeps its own files private; a
    // saved file is the user's, made as their other files are.
    g_chmod(path_.c_str(), 0666 & ~engine::user_umask());
    status_.set_text(saved_text());
    cancel_.hide();
    open_.show();
    open_folder_.show();
  }

  static gboolean decide_destination_cb(WebKitDownload*, gchar* suggested, gpointer self)
  {
    static_cast<Row*>(self)->ask_destination(plain_name(suggested));
    return TRUE;
  }
  static void progress_cb(WebKitDownload*, GParamSpec*, gpointer self) { static_cast<Row*>(self)->on_progress(); }
  static void failed_cb(WebKitDownload*, GError* error, gpointer self) { static_cast<Row*>(self)->on_failed(error); }
  static void finished_cb(WebKitDownload*, gpointer self) { static_cast<Row*>(self)->on_finished(); }

  owned::Object<WebKitDownload> download_;
  struct Sample {
    double elapsed, received;
  };
  std::deque<Sample> samples_;
  std::string path_;
  bool over_ = false;
  bool failed_ = false;
  sigc::connection idle_;
  // The engine tells of every few kilobytes; the row says it twice a second.
  Throttle report_{500, [this] { report(); }};
  Gtk::Box box_;
  Gtk::Label name_, status_;
  Gtk::ProgressBar bar_;
  Gtk::Box buttons_;
  Gtk::Button cancel_, open_, open_folder_;
};

// Every download of the run, newest first, in one window that closing only hides.
class DownloadsWindow : public Gtk::Window {
public:
  DownloadsWindow()
  {
    set_name("TalviraDownloads");
    set_title("Загрузки");
    set_skip_taskbar_hint(true);
    set_default_size(520, 320);
    set_border_width(0);
    empty_.set_text("Загрузок пока нет");
    empty_.set_sensitive(false);
    empty_.show();
    list_.set_placeholder(empty_);
    list_.set_selection_mode(Gtk::SELECTION_NONE);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_.add(list_);
    add(scroller_);
    scroller_.show_all();
    dialog_hints::close_on_escape(*this);
  }

  void add_row(Row& row) { list_.prepend(*Gtk::manage(&row)); }

  void show_near(GtkWindow* parent)
  {
    // Not kept above the browser's window: it would cover the page's bars.
    if (!placed_ && parent) {
      view_window::place_new_window(*this, parent);
      placed_ = true;
    }
    present();
  }

protected:
  bool on_delete_event(GdkEventAny*) override
  {
    hide();
    return true;
  }

private:
  bool placed_ = false;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  Gtk::Label empty_;
};

DownloadsWindow& downloads_window()
{
  // Made on first need, kept for the run.
  static DownloadsWindow* window = new DownloadsWindow;
  return *window;
}

void Row::listed(GtkWindow* parent)
{
  if (over_) {
    drop_unlisted();
    return;
  }
  downloads_window().add_row(*this);
  downloads_window().show_near(parent);
}

}  // namespace

Chooser& choose_destination()
{
  static Chooser chooser = run_file_chooser;
  return chooser;
}

std::string downloads_folder()
{
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder && *folder)
    return folder;
  // Without a configured Downloads folder, the usual one if it is there.
  const std::string usual = Glib::build_filename(Glib::get_home_dir(), "Downloads");
  return g_file_test(usual.c_str(), G_FILE_TEST_IS_DIR) ? usual : Glib::get_home_dir();
}

std::string safe_destination(const Destination& destination)
{
  const std::string& path = destination.path;
  if (destination.overwrite_confirmed || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
    return path;
  const std::string name = Glib::path_get_basename(path);
  const std::string folder = Glib::path_get_dirname(path);
  // "archive.tar.gz" becomes "archive (2).tar.gz"; a leading dot is no extension.
  size_t dot = name.find('.', 1);
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 2;; ++n) {
    const std::string candidate =
        folder + G_DIR_SEPARATOR_S + stem + " (" + std::to_string(n) + ")" + extension;
    if (!g_file_test(candidate.c_str(), G_FILE_TEST_EXISTS))
      return candidate;
  }
}

void adopt(WebKitDownload* download)
{
  WebKitWebView* view = webkit_download_get_web_view(download);
  PageState* page = view ? page_state::find(view) : nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (page && page->text_download && uri && *page->text_download == uri) {
    page->text_download.reset();
    new TextJob(download, view);
    return;
  }
  // The row deletes itself when the user declines to save; once listed, the list has it.
  new Row(download);
}

Response handling_of(WebKitResponsePolicyDecision* decision)
{
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  if (webkit_uri_response_get_status_code(response) >= 400)
    return Response::show;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    // An attachment is saved, whatever its type says or leaves unsaid.
    char* disposition = nullptr;
    if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
      const owned::String held(disposition);
      if (g_ascii_strcasecmp(disposition, "attachment") == 0)
        return Response::save;
    }
    if (!soup_message_headers_get_one(headers, "Content-Type")) {
      const goffset length = soup_message_headers_get_content_length(headers);
      // What is too long to read as text is a file.
      if (webkit_response_policy_decision_is_main_frame_main_resource(decision))
        return length > max_text_bytes ? Response::save : Response::show_as_text;
      return Response::show;
    }
  }
  const char* mime = webkit_uri_response_get_mime_type(response);
  if (!mime || !*mime)
    return Response::show;
  return webkit_response_policy_decision_is_mime_type_supported(decision) ? Response::show : Response::save;
}

void show_window(GtkWindow* parent)
{
  downloads_window().show_near(parent);
}

void show_as_text(WebKitWebView* view, WebKitPolicyDecision* decision)
{
  WebKitURIResponse* response =
      webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  const char* uri = webkit_uri_response_get_uri(response);
  page_state::of(view).text_download = uri ? uri : "";
  webkit_policy_decision_download(decision);
}

}  // namespace downloads
