#include "browser_control/client_certificates.h"

#include "browser_control/certificates.h"
#include "browser_control/duty_ui.h"
#include "browser_control/page_state.h"
#include "browser_control/token_certificates.h"
#include "site/rules.h"
#include "site/site.h"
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
#include <optional>
#include <string>
#include <vector>

#include <string.h>

namespace client_certificates {
namespace {

// A certificate the user loaded or chose this run: one from a file, known
// by its subject and the file's name, or one on a token, by its PKCS#11 URI.
struct Held {
  std::string name;   // what the site's choice keeps
  std::string shown;  // what the list says
  std::string token;  // the token's label, for its PIN; empty for a file's
  owned::Object<GTlsCertificate> certificate;
};

std::vector<Held>& held()
{
  static std::vector<Held> list;
  return list;
}

const Held* held_named(const std::string& name)
{
  for (const Held& h : held())
    if (h.name == name)
      return &h;
  return nullptr;
}

std::string shown_name(const token_certificates::Certificate& c)
{
  return c.subject + (c.token.empty() ? " (носитель)" : " (носитель «" + c.token + "»)");
}

// A password or PIN as typed, wiped from memory when it goes. Neither
// copied nor moved: a moved string leaves its characters behind.
class Secret {
public:
  Secret() = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { explicit_bzero(text_.data(), text_.size()); }
  void take_from(Gtk::Entry& entry)
  {
    text_ = gtk_entry_get_text(entry.gobj());
    // The entry wipes its own buffer as it lets it go.
    entry.set_text("");
  }
  const char* c_str() const { return text_.c_str(); }

private:
  std::string text_;
};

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
// of its own, into `secret`; false when the user cancelled.
bool ask_secret(Gtk::Window* over, const std::string& text, Secret& secret)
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
  const bool given = dialog.run() == Gtk::RESPONSE_OK;
  if (given)
    secret.take_from(entry);
  entry.set_text("");
  return given;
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
    Secret password;
    if (!ask_secret(over, "Файл сертификата защищён паролем. Введите пароль:", password))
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
  const owned::Boxed<GByteArray, g_byte_array_unref> held_key(key);
  const owned::String held_pem(key_pem);
  if (!key && !key_pem) {
    problem = "В файле нет закрытого ключа сертификата: без него сертификат отправить нельзя.";
    return nullptr;
  }
  return certificate;
}

// The question in the tab, above the view; it belongs to the box it is in,
// answers the request once, and takes itself away. The certificates on the
// user's tokens join the list as they are found.
class Question : public Gtk::InfoBar {
public:
  Question(WebKitWebView* view, WebKitAuthenticationRequest* request)
      : request_(owned::ref(request)), site_(site_of(request)), listing_(g_cancellable_new()), view_(view)
  {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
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
    token_certificates::list(listing_.get(), [this](std::vector<token_certificates::Certificate> found) {
      tokens_ = std::move(found);
      fill_choices(chosen_name());
    });
  }

  ~Question() override
  {
    if (view_)
      g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    g_cancellable_cancel(listing_.get());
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
    const std::string name = response == Gtk::RESPONSE_ACCEPT ? chosen_name() : std::string();
    const Held* chosen = name.empty() ? nullptr : hold(name);
    site::ClientCertificates::Choice choice;
    choice.none = !chosen;
    if (chosen)
      choice.certificate = chosen->name;
    site::for_run().client_certificates.choose(site_, choice);
    answered_ = true;
    send(request_.get(), chosen ? chosen->certificate.get() : nullptr);
    go();
  }

private:
  static constexpr int choose_file = 1;

  // A row of the list after «Не отправлять сертификат»: a certificate held
  // for the run, or one found on a token (`token` its place in tokens_).
  struct Offer {
    std::string name, shown;
    int token = -1;
  };

  void fill_choices(const std::string& selected)
  {
    offers_.clear();
    for (const Held& h : held())
      offers_.push_back({h.name, h.shown});
    for (size_t i = 0; i < tokens_.size(); ++i)
      if (!held_named(tokens_[i].uri))
        offers_.push_back({tokens_[i].uri, shown_name(tokens_[i]), static_cast<int>(i)});
    choice_.remove_all();
    choice_.append("Не отправлять сертификат");
    int active = 0, row = 0;
    for (const Offer& offer : offers_) {
      choice_.append(offer.shown);
      ++row;
      if (offer.name == selected)
        active = row;
    }
    choice_.set_active(active);
  }

  // The name of the certificate the list shows chosen; empty for none.
  std::string chosen_name()
  {
    const int row = choice_.get_active_row_number();
    return row > 0 && row <= static_cast<int>(offers_.size()) ? offers_[row - 1].name : std::string();
  }

  // The certificate `name` among those held for the run, a token's taken in
  // when first chosen.
  const Held* hold(const std::string& name)
  {
    if (const Held* known = held_named(name))
      return known;
    for (const Offer& offer : offers_)
      if (offer.name == name && offer.token >= 0) {
        token_certificates::Certificate& found = tokens_[offer.token];
        held().push_back({found.uri, offer.shown, found.token, std::move(found.certificate)});
        return &held().back();
      }
    return nullptr;
  }

  void pick_file()
  {
    // The chooser and the password dialog run loops of their own, in which
    // the request may be taken back and the question taken out of its box:
    // it stays alive until this is done with it.
    const owned::Object<GtkInfoBar> alive = owned::ref(gobj());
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
      held().push_back({name, name, "", std::move(certificate)});
    fill_choices(name);
  }

  void go()
  {
    answered_ = true;
    g_cancellable_cancel(listing_.get());
    hide();
    Glib::signal_idle().connect_once([this] {
      if (Gtk::Container* box = get_parent())
        box->remove(*this);
    });
  }

  // Taken back by the engine before the user answered: the load it ends
  // goes again, unless the user stopped it.
  static void cancelled_cb(WebKitAuthenticationRequest*, gpointer self)
  {
    auto* question = static_cast<Question*>(self);
    if (!question->answered_ && question->view_)
      if (PageState* state = page_state::find(question->view_);
          state && !state->loads.stopped && !state->client_certificate.asked_again)
        state->client_certificate.withdrawn = site::origin_of(question->site_);
    question->go();
  }

  owned::Object<WebKitAuthenticationRequest> request_;
  std::string site_;
  owned::Object<GCancellable> listing_;
  WebKitWebView* view_;  // weak: the question may outlive a view the tab let go
  std::vector<token_certificates::Certificate> tokens_;
  std::vector<Offer> offers_;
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
  auto* question = Gtk::manage(new Question(view, request));
  box->pack_start(*question, Gtk::PACK_SHRINK);
  box->reorder_child(*question, 0);
}

// What the PIN dialog says: which token, for which site, and what the
// token tells of the tries left.
std::string pin_text(const std::string& token, const std::string& host, GTlsPasswordFlags flags)
{
  std::string text = (flags & G_TLS_PASSWORD_RETRY) ? "PIN-код не подошёл. " : "";
  text += token.empty() ? "Введите PIN-код носителя, на котором хранится сертификат для сайта " + host + ":"
                        : "Введите PIN-код носителя «" + token + "», чтобы отправить сертификат сайту " + host + ":";
  if (flags & G_TLS_PASSWORD_FINAL_TRY)
    text += "\nЭто последняя попытка: после неверного PIN-кода носитель заблокируется.";
  else if (flags & G_TLS_PASSWORD_MANY_TRIES)
    text += "\nПопыток осталось немного: после нескольких неверных PIN-кодов носитель заблокируется.";
  return text;
}

void ask_pin(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  const std::string site = site_of(request);
  const auto choice = site::for_run().client_certificates.choice_for(site);
  const Held* chosen = choice && !choice->none ? held_named(choice->certificate) : nullptr;
  GtkWindow* top = duty_ui::toplevel_of(view);
  Secret pin;
  if (!ask_secret(top ? Glib::wrap(top) : nullptr,
                  pin_text(chosen ? chosen->token : "", duty_ui::host_of(site),
                           webkit_authentication_request_get_certificate_pin_flags(request)),
                  pin)) {
    // The certificate goes unsent, as if the user had chosen none. The
    // engine ends the load; it goes again without one, and a site that
    // requires one gets our page (the next try asks again).
    site::ClientCertificates::Choice none;
    site::for_run().client_certificates.choose(site, none);
    page_state::of(view).client_certificate.pin_refused = site::origin_of(site);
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
    const Held* chosen = choice->none ? nullptr : held_named(choice->certificate);
    if (choice->none || chosen) {
      send(request, chosen ? chosen->certificate.get() : nullptr);
      return;
    }
  }
  ask(view, request);
}

bool load_again(WebKitWebView* view, const std::string& uri, const GError* error)
{
  PageState& state = page_state::of(view);
  const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  const std::string origin = site::origin_of(uri);
  auto take = [&](std::optional<std::string>& site) {
    const bool again = site && cancelled && *site == origin;
    site.reset();
    return again;
  };
  const bool refused = take(state.client_certificate.pin_refused);
  const bool withdrawn = take(state.client_certificate.withdrawn) && !state.loads.stopped;
  if (withdrawn)
    state.client_certificate.asked_again = true;
  return refused || withdrawn;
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
