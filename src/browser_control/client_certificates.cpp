#include "browser_control/client_certificates.h"

#include "browser_control/certificates.h"
#include "browser_control/duty_ui.h"
#include "site/rules.h"
#include "ui/owned.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

namespace client_certificates {
namespace {

// A certificate the user loaded this run; `name` is what the site's choice
// keeps.
struct Held {
  std::string name;
  owned::Object<GTlsCertificate> certificate;
};

std::vector<Held>& held()
{
  static std::vector<Held> list;
  return list;
}

GTlsCertificate* held_named(const std::string& name)
{
  for (const Held& h : held())
    if (h.name == name)
      return h.certificate.get();
  return nullptr;
}

// The origin that asks: the server of the handshake.
std::string site_of(WebKitAuthenticationRequest* request)
{
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  if (!origin)
    return {};
  std::string text = owned::take(webkit_security_origin_to_string(origin));
  webkit_security_origin_unref(origin);
  return text;
}

void send(WebKitAuthenticationRequest* request, GTlsCertificate* certificate)
{
  if (!certificate) {
    // No credential: the handshake goes on without a certificate.
    webkit_authentication_request_authenticate(request, nullptr);
    return;
  }
  WebKitCredential* credential = webkit_credential_new_for_certificate(certificate, WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
  webkit_authentication_request_authenticate(request, credential);
  webkit_credential_free(credential);
}

// Asks for a password (a PKCS#12 file's, a token's PIN) in a modal dialog
// of its own; empty when the user cancelled.
std::string ask_secret(Gtk::Window* over, const std::string& text, bool* given)
{
  Gtk::Dialog dialog("Сертификат клиента", true);
  dialog.set_name(password_dialog_name);
  if (over)
    dialog.set_transient_for(*over);
  dialog.add_button("Отмена", Gtk::RESPONSE_CANCEL);
  dialog.add_button("ОК", Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  Gtk::Label label(text);
  label.set_xalign(0);
  label.set_line_wrap(true);
  label.set_max_width_chars(50);
  Gtk::Entry entry;
  entry.set_name("password");
  entry.set_visibility(false);
  entry.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  entry.set_activates_default(true);
  Gtk::Box* area = dialog.get_content_area();
  area->set_spacing(8);
  area->set_border_width(12);
  area->pack_start(label, Gtk::PACK_SHRINK);
  area->pack_start(entry, Gtk::PACK_SHRINK);
  dialog.show_all();
  *given = dialog.run() == Gtk::RESPONSE_OK;
  std::string secret = *given ? entry.get_text().raw() : std::string();
  entry.set_text("");
  return secret;
}

// Loads a certificate and its key from a PEM or PKCS#12 file, asking for
// the file's password when it has one. Null, with `problem` set, when the
// file holds none the user can send.
owned::Object<GTlsCertificate> load_file(Gtk::Window* over, const std::string& path, std::string& problem)
{
  GError* error = nullptr;
  owned::Object<GTlsCertificate> certificate(g_tls_certificate_new_from_file(path.c_str(), &error));
  owned::Error failure(error);
  while (!certificate && failure && g_error_matches(failure.get(), G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE_PASSWORD)) {
    bool given = false;
    const std::string password = ask_secret(over, "Файл сертификата защищён паролем. Введите пароль:", &given);
    if (!given)
      return nullptr;
    error = nullptr;
    certificate.reset(g_tls_certificate_new_from_file_with_password(path.c_str(), password.c_str(), &error));
    failure.reset(error);
  }
  if (!certificate) {
    problem = "Не удалось прочитать сертификат из файла: " + std::string(failure ? failure->message : "?");
    return nullptr;
  }
  GByteArray* key = nullptr;
  gchar* key_pem = nullptr;
  g_object_get(certificate.get(), "private-key", &key, "private-key-pem", &key_pem, nullptr);
  const bool has_key = key || key_pem;
  if (key)
    g_byte_array_unref(key);
  g_free(key_pem);
  if (!has_key) {
    problem = "В файле нет закрытого ключа сертификата: без него сертификат отправить нельзя.";
    return nullptr;
  }
  return certificate;
}

// The question in the tab, above the view; it belongs to the box it is in,
// answers the request once, and takes itself away.
class Question : public Gtk::InfoBar {
public:
  explicit Question(WebKitAuthenticationRequest* request)
      : request_(owned::ref(request)), site_(site_of(request))
  {
    set_name(question_name);
    set_message_type(Gtk::MESSAGE_QUESTION);
    set_show_close_button(true);
    text_.set_text("Сайт " + duty_ui::host_of(site_) +
                   " просит сертификат, чтобы узнать, кто вы. Отправить сайту сертификат?");
    text_.set_xalign(0);
    text_.set_line_wrap(true);
    problem_.set_name("problem");
    problem_.set_xalign(0);
    problem_.set_line_wrap(true);
    choice_.set_name("choice");
    fill_choices(held().empty() ? std::string() : held().back().name);
    content_.set_spacing(4);
    content_.pack_start(text_, Gtk::PACK_SHRINK);
    content_.pack_start(choice_, Gtk::PACK_SHRINK);
    content_.pack_start(problem_, Gtk::PACK_SHRINK);
    dynamic_cast<Gtk::Container*>(get_content_area())->add(content_);
    add_button("Выбрать файл…", choose_file);
    add_button("Отправить", Gtk::RESPONSE_ACCEPT);
    add_button("Не отправлять", Gtk::RESPONSE_REJECT);
    g_signal_connect(request_.get(), "cancelled", G_CALLBACK(cancelled_cb), this);
    show_all();
    problem_.hide();
  }

  ~Question() override
  {
    g_signal_handlers_disconnect_by_data(request_.get(), this);
    // Gone unanswered (the tab closed): the handshake goes on without.
    if (!answered_)
      webkit_authentication_request_cancel(request_.get());
  }

protected:
  void on_response(int response) override
  {
    if (answered_)
      return;
    if (response == choose_file) {
      pick_file();
      return;
    }
    const int row = choice_.get_active_row_number();
    const bool none = response != Gtk::RESPONSE_ACCEPT || row <= 0 || row > static_cast<int>(held().size());
    site::ClientCertificates::Choice choice;
    choice.none = none;
    if (!none)
      choice.certificate = held()[row - 1].name;
    site::for_run().client_certificates.choose(site_, choice);
    answered_ = true;
    send(request_.get(), none ? nullptr : held()[row - 1].certificate.get());
    go();
  }

private:
  static constexpr int choose_file = 1;

  void fill_choices(const std::string& selected)
  {
    choice_.remove_all();
    choice_.append("Не отправлять сертификат");
    int active = 0, row = 0;
    for (const Held& h : held()) {
      choice_.append(h.name);
      ++row;
      if (h.name == selected)
        active = row;
    }
    choice_.set_active(active);
  }

  void pick_file()
  {
    auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::FileChooserDialog dialog("Файл сертификата клиента", Gtk::FILE_CHOOSER_ACTION_OPEN);
    dialog.set_name(file_dialog_name);
    if (top)
      dialog.set_transient_for(*top);
    dialog.set_modal(true);
    dialog.add_button("Отмена", Gtk::RESPONSE_CANCEL);
    dialog.add_button("Открыть", Gtk::RESPONSE_OK);
    auto files = Gtk::FileFilter::create();
    files->set_name("Сертификаты с ключом (PKCS#12, PEM)");
    for (const char* pattern : {"*.p12", "*.pfx", "*.pem", "*.crt", "*.key"})
      files->add_pattern(pattern);
    dialog.add_filter(files);
    auto all = Gtk::FileFilter::create();
    all->set_name("Все файлы");
    all->add_pattern("*");
    dialog.add_filter(all);
    // The dialog runs a loop of its own, in which the request may go.
    const owned::Object<WebKitAuthenticationRequest> request = owned::ref(request_.get());
    const bool chosen = dialog.run() == Gtk::RESPONSE_OK;
    dialog.hide();
    if (!chosen || answered_)
      return;
    const std::string path = dialog.get_filename();
    std::string problem;
    owned::Object<GTlsCertificate> certificate = load_file(top, path, problem);
    if (answered_)
      return;
    if (!certificate) {
      problem_.set_text(problem);
      problem_.show();
      return;
    }
    problem_.hide();
    const owned::String base(g_path_get_basename(path.c_str()));
    const std::string name = certificates::describe(certificate.get()).subject + " (" + base.get() + ")";
    if (!held_named(name))
      held().push_back({name, std::move(certificate)});
    fill_choices(name);
  }

  void go()
  {
    answered_ = true;
    hide();
    Glib::signal_idle().connect_once([this] {
      if (Gtk::Container* box = get_parent())
        box->remove(*this);
    });
  }

  static void cancelled_cb(WebKitAuthenticationRequest*, gpointer self)
  {
    static_cast<Question*>(self)->go();
  }

  owned::Object<WebKitAuthenticationRequest> request_;
  std::string site_;
  bool answered_ = false;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label text_, problem_;
  Gtk::ComboBoxText choice_;
};

void ask(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  if (!parent || !GTK_IS_BOX(parent)) {
    // FIXME: a separate window of a page's has no room for the question
    // yet; it goes on without a certificate, which a site that requires
    // one answers with our error page.
    send(request, nullptr);
    return;
  }
  auto* box = Glib::wrap(GTK_BOX(parent));
  auto* question = Gtk::manage(new Question(request));
  box->pack_start(*question, Gtk::PACK_SHRINK);
  box->reorder_child(*question, 0);
}

void ask_pin(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  bool given = false;
  GtkWindow* top = duty_ui::toplevel_of(view);
  const std::string pin = ask_secret(top ? Glib::wrap(top) : nullptr,
                                     "Введите PIN-код носителя, на котором хранится сертификат для сайта " +
                                         duty_ui::host_of(site_of(request)) + ":",
                                     &given);
  if (!given) {
    webkit_authentication_request_cancel(request);
    return;
  }
  WebKitCredential* credential = webkit_credential_new_for_certificate_pin(pin.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
  webkit_authentication_request_authenticate(request, credential);
  webkit_credential_free(credential);
}

}  // namespace

void answer(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  if (webkit_authentication_request_get_scheme(request) == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED) {
    ask_pin(view, request);
    return;
  }
  if (const auto choice = site::for_run().client_certificates.choice_for(site_of(request))) {
    GTlsCertificate* certificate = choice->none ? nullptr : held_named(choice->certificate);
    if (choice->none || certificate) {
      send(request, certificate);
      return;
    }
  }
  ask(view, request);
}

bool refused_for_want_of_certificate(const std::string& uri, const GError* error)
{
  // A server that requires a certificate ends the handshake that brought none.
  const auto choice = site::for_run().client_certificates.choice_for(uri);
  if (!choice || !choice->none)
    return false;
  if (!g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED))
    return false;
  site::for_run().client_certificates.forget(uri);
  return true;
}

}  // namespace client_certificates
