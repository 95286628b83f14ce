#include "engine/security/client_certificates.h"

#include "engine/security/certificates.h"
#include "engine/windows/view_window.h"
#include "engine/windows/page_bars.h"
#include "engine/core/page_state.h"
#include "engine/security/token_certificates.h"
#include "site/rules.h"
#include "site/site.h"
#include "base/owned.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  for (bool again = false;
       !certificate && failure && g_error_matches(failure.get(), G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE_PASSWORD);
       again = true) {
    Secret password;
    if (!ask_secret(over,
                    again ? "Пароль не подошёл. Введите пароль файла сертификата ещё раз:"
                          : "Файл сертификата защищён паролем. Введите пароль:",
                    password))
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

// Taken back by the engine before the user answered: the load it ends
// goes again, unless the user stopped it.
void note_withdrawn(WebKitWebView* view, const std::string& site)
{
  if (PageState* state = view ? page_state::find(view) : nullptr;
      state && !state->loads.stopped && state->client_certificate.may_go_again())
    state->client_certificate.withdrawn = site::origin_of(site);
}

class Question;

// A site's question in the view's line: the requests of its handshakes,
// waiting their turn, then the bar's.
class CertificateTurn : public question_line::Turn {
public:
  CertificateTurn(WebKitWebView* view, std::string site)
      : Turn(key_of(site)), view_(view), site_(std::move(site))
  {
  }
  ~CertificateTurn() override;

  static std::string key_of(const std::string& site) { return "certificate " + site; }

  void join(WebKitAuthenticationRequest* request);
  bool show() override;
  // Unasked, the handshakes go on without a certificate.
  void drop() override { send_all(nullptr); }
  // The bar is gone, answered or not.
  void bar_gone()
  {
    bar_ = nullptr;
    page_bars::done(view_, this);
  }
  void forget_bar() { bar_ = nullptr; }

private:
  void send_all(GTlsCertificate* certificate);
  static void cancelled_cb(WebKitAuthenticationRequest* request, gpointer self);

  WebKitWebView* view_;  // the line it is in is the view's
  std::string site_;
  std::vector<owned::Object<WebKitAuthenticationRequest>> waiting_;
  Question* bar_ = nullptr;
};

// The question in the tab, on top of its bars; it belongs to its host,
// answers its requests once, and takes itself away. The certificates on the
// user's tokens join the list as they are found.
class Question : public Gtk::InfoBar {
public:
  Question(WebKitWebView* view, std::string site, std::vector<owned::Object<WebKitAuthenticationRequest>> requests,
           CertificateTurn* turn)
      : site_(std::move(site)), listing_(g_cancellable_new()), view_(view), turn_(turn), waiting_(page_bars::line_of(view)),
        delay_(*this, *get_action_area())
  {
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    set_name(question_name);
    set_message_type(Gtk::MESSAGE_QUESTION);
    set_show_close_button(true);
    text_.set_text("Сайт " + site::host_or_address(site_) +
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
    content_.pack_start(waiting_, Gtk::PACK_SHRINK);
    dynamic_cast<Gtk::Container*>(get_content_area())->add(content_);
    add_button("Выбрать файл…", choose_file);
    add_button("Отправить", Gtk::RESPONSE_ACCEPT);
    add_button("Не отправлять", Gtk::RESPONSE_REJECT);
    for (owned::Object<WebKitAuthenticationRequest>& request : requests)
      add_request(request.release());
    // The page that asked is gone once the next one is in; the engine may
    // keep its handshakes waiting all the same.
    load_link_ = page_state::of(view_).load_changed.connect([this](WebKitLoadEvent event) {
      if (event != WEBKIT_LOAD_COMMITTED || answered_)
        return;
      answered_ = true;
      for (const owned::Object<WebKitAuthenticationRequest>& request : requests_)
        send(request.get(), nullptr);
      go();
    });
    show_all();
    problem_.hide();
    token_certificates::list(listing_.get(), [this](std::vector<token_certificates::Certificate> found) {
      tokens_ = std::move(found);
      fill_choices(chosen_name());
    });
    live().push_back(this);
  }

  ~Question() override
  {
    live().erase(std::remove(live().begin(), live().end(), this), live().end());
    load_link_.disconnect();
    if (view_)
      g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    g_cancellable_cancel(listing_.get());
    for (const owned::Object<WebKitAuthenticationRequest>& request : requests_) {
      g_signal_handlers_disconnect_by_data(request.get(), this);
      // Gone unanswered (the tab closed): the handshake goes on without.
      if (!answered_)
        webkit_authentication_request_cancel(request.get());
    }
    tell_turn();
  }

  // Another handshake of the same site's: it gets the same answer. Takes
  // the request's reference.
  void add_request(WebKitAuthenticationRequest* request)
  {
    requests_.emplace_back(request);
    g_signal_connect(request, "cancelled", G_CALLBACK(cancelled_cb), this);
  }

  void forget_turn() { turn_ = nullptr; }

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
    for (const owned::Object<WebKitAuthenticationRequest>& request : requests_)
      send(request.get(), chosen ? chosen->certificate.get() : nullptr);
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
    // The dialog runs a loop of its own, in which the requests may go.
    std::vector<owned::Object<WebKitAuthenticationRequest>> kept;
    for (const owned::Object<WebKitAuthenticationRequest>& request : requests_)
      kept.push_back(owned::ref(request.get()));
    const bool chosen = dialog.run() == Gtk::RESPONSE_OK;
    dialog.hide();
    if (!chosen)
      return;
    // The file is read even when the engine took this question back
    // meanwhile (its load goes again and asks anew): what the user chose is
    // not lost, the site's next question offers it.
    const std::string path = dialog.get_filename();
    std::string problem;
    owned::Object<GTlsCertificate> certificate = load_file(top, path, problem);
    Question* shown = answered_ ? asking_now(view_, site_) : this;
    if (!certificate) {
      if (shown && !problem.empty()) {
        shown->problem_.set_text(problem);
        shown->problem_.show();
      }
      return;
    }
    const owned::String base(g_path_get_basename(path.c_str()));
    const std::string name = certificates::describe(certificate.get()).subject + " (" + base.get() + ")";
    if (!held_named(name))
      held().push_back({name, name, "", std::move(certificate)});
    for (Question* question : live())
      if (!question->answered_)
        question->fill_choices(question == shown ? name : question->chosen_name());
    if (shown)
      shown->problem_.hide();
  }

  // The questions in every tab, for a certificate loaded in one of them.
  static std::vector<Question*>& live()
  {
    static std::vector<Question*> list;
    return list;
  }

  // The question of `site` that waits in `view` now, if any.
  static Question* asking_now(WebKitWebView* view, const std::string& site)
  {
    for (Question* question : live())
      if (!question->answered_ && question->view_ == view && question->site_ == site)
        return question;
    return nullptr;
  }

  void tell_turn()
  {
    if (CertificateTurn* turn = std::exchange(turn_, nullptr))
      turn->bar_gone();
  }

  // Once, however many ends it meets: the user's answer, and then the engine
  // taking back the handshake the site hung up on.
  void go()
  {
    if (gone_)
      return;
    gone_ = answered_ = true;
    load_link_.disconnect();
    g_cancellable_cancel(listing_.get());
    hide();
    tell_turn();
    // Out of its box once idle; the connection ends with the bar.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &Question::leave_box));
  }

  void leave_box() { BarHost::remove_bar(*this); }

  // The question goes with the last of its requests.
  static void cancelled_cb(WebKitAuthenticationRequest* request, gpointer self)
  {
    auto* question = static_cast<Question*>(self);
    if (!question->answered_)
      note_withdrawn(question->view_, question->site_);
    g_signal_handlers_disconnect_by_data(request, self);
    auto& requests = question->requests_;
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [request](const auto& held) { return held.get() == request; }),
                   requests.end());
    if (requests.empty())
      question->go();
  }

  std::vector<owned::Object<WebKitAuthenticationRequest>> requests_;
  std::string site_;
  owned::Object<GCancellable> listing_;
  WebKitWebView* view_;  // weak: the question may outlive a view the tab let go
  CertificateTurn* turn_;
  sigc::connection load_link_;
  std::vector<token_certificates::Certificate> tokens_;
  std::vector<Offer> offers_;
  bool answered_ = false;
  bool gone_ = false;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label text_, problem_;
  Gtk::ComboBoxText choice_;
  question_line::WaitingNote waiting_;
  question_line::InputDelay delay_;
};

CertificateTurn::~CertificateTurn()
{
  if (bar_)
    bar_->forget_turn();
  for (const owned::Object<WebKitAuthenticationRequest>& request : waiting_)
    g_signal_handlers_disconnect_by_data(request.get(), this);
}

void CertificateTurn::join(WebKitAuthenticationRequest* request)
{
  if (bar_) {
    bar_->add_request(owned::ref(request).release());
    return;
  }
  waiting_.push_back(owned::ref(request));
  g_signal_connect(request, "cancelled", G_CALLBACK(cancelled_cb), this);
}

bool CertificateTurn::show()
{
  // The user may have chosen for the site while it waited.
  if (const auto choice = site::for_run().client_certificates.choice_for(site_)) {
    const Held* chosen = choice->none ? nullptr : held_named(choice->certificate);
    if (choice->none || chosen) {
      send_all(chosen ? chosen->certificate.get() : nullptr);
      return false;
    }
  }
  BarHost* host = page_bars::host_of(view_);
  if (!host) {
    send_all(nullptr);
    return false;
  }
  for (const owned::Object<WebKitAuthenticationRequest>& request : waiting_)
    g_signal_handlers_disconnect_by_data(request.get(), this);
  bar_ = Gtk::manage(new Question(view_, site_, std::move(waiting_), this));
  waiting_.clear();
  host->add_bar(*bar_, BarHost::Place::top);
  return true;
}

void CertificateTurn::send_all(GTlsCertificate* certificate)
{
  for (const owned::Object<WebKitAuthenticationRequest>& request : waiting_) {
    g_signal_handlers_disconnect_by_data(request.get(), this);
    send(request.get(), certificate);
  }
  waiting_.clear();
}

// A request the engine took back while it waited its turn: the question
// goes with the last of them.
void CertificateTurn::cancelled_cb(WebKitAuthenticationRequest* request, gpointer self)
{
  auto* turn = static_cast<CertificateTurn*>(self);
  note_withdrawn(turn->view_, turn->site_);
  g_signal_handlers_disconnect_by_data(request, self);
  auto& waiting = turn->waiting_;
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                               [request](const auto& held) { return held.get() == request; }),
                waiting.end());
  if (waiting.empty() && !turn->bar_)
    page_bars::done(turn->view_, turn);
}

void ask(WebKitWebView* view, WebKitAuthenticationRequest* request)
{
  if (!page_bars::host_of(view)) {
    // A view nothing holds has no room for the question: it goes on
    // without a certificate, which a site that requires one answers with
    // our error page.
    send(request, nullptr);
    return;
  }
  // Another handshake with a site already asking gets its answer; one
  // asking beyond what may wait goes on without a certificate, unless it
  // is the site of the tab's own address.
  const std::string site = site_of(request);
  question_line::Line& line = page_bars::line_of(view);
  if (auto* asked = dynamic_cast<CertificateTurn*>(line.find(CertificateTurn::key_of(site)))) {
    asked->join(request);
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  if (!line.has_room(uri && site::origin_of(uri) == site::origin_of(site))) {
    send(request, nullptr);
    return;
  }
  auto* turn = new CertificateTurn(view, site);
  turn->join(request);
  line.add(turn);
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
  GtkWindow* top = view_window::toplevel_of(view);
  Secret pin;
  if (!ask_secret(top ? Glib::wrap(top) : nullptr,
                  pin_text(chosen ? chosen->token : "", site::host_or_address(site),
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
  // Ahead of a page's load the engine opens a connection to its site and,
  // where the site asks for a certificate there, keeps the question for a
  // load to take over. A load of a site the engine knows waits for that
  // connection to be ready, which it is not until the engine gives it up
  // (after 10 s); the load then takes it over and ends with it, cancelled.
  // At a site the user has chosen for, it goes again, on a connection of
  // its own.
  const bool taken_down = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !state.loads.stopped &&
                          state.client_certificate.may_go_again() &&
                          site::for_run().client_certificates.choice_for(uri).has_value();
  if (withdrawn || taken_down)
    ++state.client_certificate.went_again;
  return refused || withdrawn || taken_down;
}

bool refused_for_want_of_certificate(const std::string& uri, const GError* error)
{
  const auto choice = site::for_run().client_certificates.choice_for(uri);
  if (!choice || !choice->none)
    return false;
  // Sending nothing did not get the user in: next time they choose again.
  site::for_run().client_certificates.forget(uri);
  // A server that requires a certificate ends the connection that brought
  // none: over TLS 1.3 saying so, over TLS 1.2 often only by hanging up
  // (libsoup: "Connection terminated unexpectedly").
  return error->domain == G_TLS_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED);
}

}  // namespace client_certificates
