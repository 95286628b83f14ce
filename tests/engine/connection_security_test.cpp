// Who the user is talking to: the lock the control reports for real pages
// over loopback https and http, passwords over http, and client
// certificates. A certificate authority made for this program is the only
// one it trusts.
#include "duties_test_support.h"

#include "engine/security/client_certificates.h"
#include "engine/core/engine.h"
#include "engine/security/insecure_passwords.h"
#include "site/rules.h"
#include "support/loopback_proxy.h"
#include "support/test_authority.h"
#include "support/test_token.h"

#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>

#include <map>
#include <memory>
#include <optional>

namespace {

// Before main(): a namespace needs a process with no threads yet.
const bool trusted = TestAuthority::trust_in_this_process();
const bool tokens_registered = trusted && TestTokens::register_in_this_process();

using Lock = ConnectionSecurity::Lock;

class SecurityTest : public DutiesTest {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(trusted) << TestAuthority::failure();
    DutiesTest::SetUp();
    control->signal_security_change().connect([this](BrowserControl&, const ConnectionSecurity& s) {
      reported.push_back(s);
    });
    browser_testing::use_proxy(proxy.url());
  }
  void TearDown() override { browser_testing::use_proxy({}); }

  // Loads `address` and waits for the page titled `title`.
  void open(const std::string& address, const std::string& title)
  {
    control->Navigate(address);
    ASSERT_TRUE(wait_for_title(title)) << address << ": " << control->LocationName();
  }

  Gtk::InfoBar* bar(const char* name) { return find_named<Gtk::InfoBar>(*control, name); }

  LoopbackProxy proxy;
  std::vector<ConnectionSecurity> reported;
};

// The texts of the labels under `root`, in order.
std::vector<std::string> texts_under(Gtk::Widget& root)
{
  std::vector<std::string> texts;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    if (label->get_visible() && !label->get_text().empty())
      texts.push_back(label->get_text());
  } else if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children())
      for (std::string& text : texts_under(*child))
        texts.push_back(std::move(text));
  }
  return texts;
}

owned::Object<GTlsCertificate> valid_for_loopback()
{
  return TestAuthority::get().server_certificate("127.0.0.1");
}

// --- the lock

// Engine features set for as long as it lives, the engine's own default
// again afterwards.
class EngineFeatures {
public:
  explicit EngineFeatures(std::vector<std::pair<std::string, bool>> features) : features_(std::move(features))
  {
    set(false);
  }
  ~EngineFeatures() { set(true); }

private:
  void set(bool defaults)
  {
    WebKitFeatureList* all = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(all, i);
      for (const auto& [name, on] : features_)
        if (name == webkit_feature_get_identifier(feature))
          webkit_settings_set_feature_enabled(engine::settings(), feature,
                                              defaults ? webkit_feature_get_default_value(feature) : on);
    }
    webkit_feature_list_unref(all);
  }
  std::vector<std::pair<std::string, bool>> features_;
};

struct LockCase {
  const char* name;
  Lock lock;
};

class LockStates : public SecurityTest, public testing::WithParamInterface<LockCase> {};

// Each kind of page, served for real; the lock comes from what the engine
// knows of the page's connection, and what was reported last is what
// Security() says.
TEST_P(LockStates, FollowWhatTheEngineKnowsOfThePage)
{
  const LockCase& c = GetParam();
  const std::string name = c.name;
  const auto certificate = name == "AcceptedCertificate" ? TestAuthority::get().self_signed_certificate("127.0.0.1")
                                                         : valid_for_loopback();
  LoopbackServer tls(certificate.get());
  tls.add_page("/", html_page("Страница"));
  tls.add_page("/mixed", html_page("Страница", "<img src='http://pictures.example/dot.png'>"));
  server.add_page("/", html_page("Страница"));
  server.add_page("/dot.png", std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
  proxy.route("plain.example", server.port(), 0);
  proxy.route("pictures.example", server.port(), 0);

  if (name == "Secure") {
    open(tls.url("/"), "Страница");
  } else if (name == "MixedContent") {
    // The engine upgrades an http image to https, and blocks it when that
    // fails; told to show such images as they come, it reports them.
    const EngineFeatures shown({{"UpgradeMixedContent", false}, {"AllowDisplayOfInsecureContent", true}});
    open(tls.url("/mixed"), "Страница");
    ASSERT_TRUE(pump_until([&] { return control->Security().lock == Lock::mixed_content; }))
        << "image requests: " << server.hits("/dot.png");
  } else if (name == "AcceptedCertificate") {
    open(tls.url("/"), "Соединение не защищено");
    EXPECT_EQ(control->Security().lock, Lock::none) << "our warning page has no lock";
    script("document.getElementById('proceed').click(); 1");
    ASSERT_TRUE(wait_for_title("Страница")) << control->LocationName();
  } else if (name == "PlainHttp") {
    open("http://plain.example/", "Страница");
  } else if (name == "LocalHttp") {
    open(server.url("/"), "Страница");
  } else if (name == "OwnPage") {
    open("talvira:start", "Тальвира — стартовая страница");
  }
  ASSERT_TRUE(pump_until([&] { return control->Security().lock == c.lock; }))
      << "lock " << static_cast<int>(control->Security().lock);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back().lock, c.lock) << "the window hears of it";
  EXPECT_EQ(reported.back().address, control->LocationURL().raw());

  const ConnectionSecurity& s = control->Security();
  const bool over_tls = c.lock == Lock::secure || c.lock == Lock::mixed_content || c.lock == Lock::accepted_certificate;
  EXPECT_EQ(s.encrypted, over_tls);
  if (over_tls) {
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.certificate.subject, "127.0.0.1");
    EXPECT_FALSE(s.certificate.chain.empty());
    EXPECT_GT(s.certificate.not_after, s.certificate.not_before);
    EXPECT_GT(s.certificate.not_after, g_get_real_time() / G_USEC_PER_SEC);
  }
  if (c.lock == Lock::secure) {
    EXPECT_EQ(s.certificate.issuer, "Тальвира: проверочный центр, Тальвира");
  }
  EXPECT_EQ(s.certificate_problem.empty(), c.lock != Lock::accepted_certificate) << s.certificate_problem;
}

INSTANTIATE_TEST_SUITE_P(Pages, LockStates,
                         testing::Values(LockCase{"Secure", Lock::secure}, LockCase{"MixedContent", Lock::mixed_content},
                                         LockCase{"AcceptedCertificate", Lock::accepted_certificate},
                                         LockCase{"PlainHttp", Lock::insecure}, LockCase{"LocalHttp", Lock::none},
                                         LockCase{"OwnPage", Lock::none}),
                         [](const testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// The lock is the engine's word about the page in the view: leaving a
// secure page for a plain one opens it, and nothing the page does to
// itself (its title, its address within the site) closes it again.
TEST_F(SecurityTest, APageCannotCloseTheLockOnItself)
{
  LoopbackServer tls(valid_for_loopback().get());
  tls.add_page("/", html_page("Защищённая"));
  server.add_page("/", html_page("Открытая", "<script>document.title = '🔒 Защищённое соединение';"
                                             "history.replaceState(null, '', '/secure');</script>"));
  proxy.route("plain.example", server.port(), 0);
  open(tls.url("/"), "Защищённая");
  EXPECT_EQ(control->Security().lock, Lock::secure);
  open("http://plain.example/", "🔒 Защищённое соединение");
  EXPECT_EQ(control->Security().lock, Lock::insecure);
  EXPECT_EQ(reported.back().lock, Lock::insecure);
}

// A page's own window shows the lock of its own page beside its address,
// whatever the page that opened it is: an https page's window to plain
// http is open, and neither page can say otherwise.
TEST_F(SecurityTest, APagesOwnWindowHasTheLockOfItsOwnPage)
{
  LoopbackServer tls(valid_for_loopback().get());
  auto opener = [](const char* title, const char* target) {
    return html_page(title, std::string("<div onclick=\"window.open('") + target +
                                "')\" style='position:fixed; left:0; top:0; right:0; bottom:0'>жми</div>");
  };
  tls.add_page("/", opener("Защищённая", "http://plain.example/"));
  tls.add_page("/opener", opener("Защищённая вторая", "/inner"));
  tls.add_page("/inner", html_page("Внутренняя"));
  server.add_page("/", html_page("🔒 Защищённое соединение"));
  proxy.route("plain.example", server.port(), 0);

  auto lock_of_window = [&](const std::string& address) -> std::string {
    for (Gtk::Window* w : visible_windows(&window))
      if (auto* entry = find_named<Gtk::Entry>(*w, "address"); entry && entry->get_text() == address) {
        if (!entry->get_icon_gicon(Gtk::ENTRY_ICON_PRIMARY))
          return "no lock";
        return entry->get_icon_tooltip_text(Gtk::ENTRY_ICON_PRIMARY);
      }
    std::string seen = "no window among:";
    for (Gtk::Window* w : visible_windows(&window))
      if (auto* entry = find_named<Gtk::Entry>(*w, "address"))
        seen += " " + entry->get_text();
    return seen;
  };
  const struct {
    std::string page, title, window, words;
  } cases[] = {
      {tls.url("/"), "Защищённая", "http://plain.example/", "Соединение не защищено"},
      {tls.url("/opener"), "Защищённая вторая", tls.url("/inner"), "Защищённое соединение"},
  };
  for (const auto& c : cases) {
    open(c.page, c.title);
    browser_testing::click_at(view(), 100, 100, 1);
    EXPECT_TRUE(pump_until([&] { return lock_of_window(c.window) == c.words; }))
        << c.window << ": " << lock_of_window(c.window);
    for (Gtk::Window* w : visible_windows(&window))
      gtk_widget_destroy(GTK_WIDGET(w->gobj()));
  }
}

// --- passwords over http

// The notice comes on the password field's focus, on a plain http page of
// another machine only, and asks nothing: typing goes on.
TEST_F(SecurityTest, APasswordFieldOverHttpGetsTheNoticeOnFocus)
{
  const std::string form = html_page("Вход", "<form><input id='user'><input id='pw' type='password'></form>");
  LoopbackServer tls(valid_for_loopback().get());
  tls.add_page("/", form);
  server.add_page("/", form);
  proxy.route("plain.example", server.port(), 0);
  const std::string focus_user = "document.getElementById('user').focus(); 1";
  const std::string focus_password = "document.getElementById('pw').focus(); 1";

  // Over https and on this machine, nothing; a plain text field, nothing.
  for (const std::string& address : {tls.url("/"), server.url("/")}) {
    open(address, "Вход");
    script(focus_password);
    pump_for(500ms);
    EXPECT_EQ(bar(insecure_passwords::notice_name), nullptr) << address;
  }
  open("http://plain.example/", "Вход");
  script(focus_user);
  pump_for(300ms);
  EXPECT_EQ(bar(insecure_passwords::notice_name), nullptr) << "a field that is no password";

  script(focus_password);
  ASSERT_TRUE(pump_until([&] { return bar(insecure_passwords::notice_name) != nullptr; }));
  Gtk::InfoBar* notice = bar(insecure_passwords::notice_name);
  EXPECT_EQ(texts_under(*notice), std::vector<std::string>{insecure_passwords::notice_text});
  EXPECT_EQ(notice->get_message_type(), Gtk::MESSAGE_WARNING);
  EXPECT_EQ(script("document.activeElement.id"), "pw") << "the field keeps the focus";
  EXPECT_TRUE(visible_windows(&window).empty()) << "nothing modal";

  // Once per page: the next page starts without it.
  open(server.url("/"), "Вход");
  EXPECT_TRUE(pump_until([&] { return bar(insecure_passwords::notice_name) == nullptr; }));
}

// A page cannot raise the notice itself where it does not apply: its own
// scripts do not reach the browser's listener.
TEST_F(SecurityTest, AnHttpsPageCannotForgeThePasswordNotice)
{
  LoopbackServer tls(valid_for_loopback().get());
  tls.add_page("/", html_page("Подделка", "<script>try {"
      "  window.webkit.messageHandlers.talviraPasswordFocus.postMessage('" + tls.url("/") + " " + tls.url("/") + "');"
      "  document.title = 'Дошло';"
      "} catch (e) { document.title = 'Не дошло'; }</script>"));
  open(tls.url("/"), "Не дошло");
  pump_for(300ms);
  EXPECT_EQ(bar(insecure_passwords::notice_name), nullptr);
}

// The login dialog says the same over plain http, and only there.
TEST_F(SecurityTest, TheLoginDialogOverHttpSaysThePasswordGoesUnencrypted)
{
  LoopbackServer tls(valid_for_loopback().get());
  for (LoopbackServer* s : {&server, &tls})
    s->add_login_page("/secret", "anna", "s3cret", "Секрет");
  proxy.route("plain.example", server.port(), 0);

  std::map<std::string, std::string> warnings;
  std::string current;
  WindowWatch watch("TalviraLogin", [&](Gtk::Window& dialog) {
    auto* warning = find_named<Gtk::Label>(dialog, "insecure");
    warnings[current] = warning && warning->get_mapped() ? warning->get_text().raw() : "";
    find_named<Gtk::Entry>(dialog, "user")->set_text("anna");
    find_named<Gtk::Entry>(dialog, "password")->set_text("s3cret");
    find_button(dialog, "Войти")->clicked();
  });
  for (const std::string& address : {std::string("http://plain.example/secret"), tls.url("/secret"), server.url("/secret")}) {
    current = address;
    open(address, "Секрет");
  }
  EXPECT_EQ(warnings["http://plain.example/secret"],
            "Соединение с сайтом не защищено: имя пользователя и пароль будут отправлены незашифрованными, "
            "и их смогут прочитать по дороге.");
  EXPECT_EQ(warnings[tls.url("/secret")], "");
  EXPECT_EQ(warnings[server.url("/secret")], "") << "this machine's own http";
  EXPECT_EQ(warnings.size(), 3u);
}

// --- client certificates

class ClientCertificateTest : public SecurityTest {
protected:
  // Each test starts from a page of this machine's: a certificate question
  // asked for a fresh view's first load, the engine now and then takes back
  // at once and ends the load (a race of its own).
  void SetUp() override
  {
    SecurityTest::SetUp();
    server.add_page("/", html_page("Начало"));
    open(server.url("/"), "Начало");
  }

  // A server asking for a client certificate as `mode` says; its page
  // names the certificate it got, or "никто".
  std::unique_ptr<LoopbackServer> asking(GTlsAuthenticationMode mode)
  {
    auto tls = std::make_unique<LoopbackServer>(valid_for_loopback().get(), mode);
    tls->add_handler("/", [](SoupServerMessage* msg) {
      GTlsCertificate* peer = soup_server_message_get_tls_peer_certificate(msg);
      const std::string who = peer ? owned::take(g_tls_certificate_get_subject_name(peer)) : "никто";
      const std::string page = html_page(who);
      soup_server_message_set_status(msg, 200, nullptr);
      soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
    });
    return tls;
  }

  // Another tab on the same site is not asked again. (The engine may send
  // the certificate over the connection already made, which the server
  // does not ask for one again.) It opens once the page before it is all in,
  // as the user sees it: while that page's connection is still busy, the
  // engine opens another ahead of the load, which then waits on it.
  void expect_another_tab_not_asked(LoopbackServer& tls)
  {
    ASSERT_TRUE(pump_until([&] { return !control->Busy(); }));
    ControlWindow second;
    tls.add_page("/again", html_page("Снова"));
    second.control->Navigate(tls.url("/again"));
    ASSERT_TRUE(pump_until([&] { return second.control->LocationName() == "Снова"; }))
        << second.control->LocationName();
    EXPECT_EQ(find_named<Gtk::InfoBar>(second.window, client_certificates::question_name), nullptr);
  }

  Gtk::InfoBar* wait_for_question()
  {
    Gtk::InfoBar* question = nullptr;
    pump_until([&] { return (question = bar(client_certificates::question_name)) != nullptr; });
    return question;
  }

  // Waits for the question open to have `name` in its list, and picks it.
  bool choose(const std::string& name)
  {
    Gtk::InfoBar* question = nullptr;
    Gtk::ComboBoxText* choice = nullptr;
    int row = -1;
    const bool offered = pump_until([&] {
      question = bar(client_certificates::question_name);
      if (!question || !question->get_visible())
        return false;
      choice = find_named<Gtk::ComboBoxText>(*question, "choice");
      row = 0;
      for (const auto& line : choice->get_model()->children()) {
        Glib::ustring text;
        line.get_value(0, text);
        if (text == name)
          return row > 0;
        ++row;
      }
      return false;
    });
    if (!offered) {
      // Answered all the same: the server's handshake waits for it.
      if (question && question->get_visible())
        find_button(*question, "Не отправлять")->clicked();
      return false;
    }
    choice->set_active(row);
    find_button(*question, "Отправить")->clicked();
    return true;
  }
};

TEST_F(ClientCertificateTest, WithNoneAnOptionalRequestLoadsAndARequiredOneShowsOurPage)
{
  for (const GTlsAuthenticationMode mode : {G_TLS_AUTHENTICATION_REQUESTED, G_TLS_AUTHENTICATION_REQUIRED}) {
    SCOPED_TRACE(mode == G_TLS_AUTHENTICATION_REQUESTED ? "optional" : "required");
    const auto tls = asking(mode);
    control->Navigate(tls->url("/"));
    Gtk::InfoBar* question = wait_for_question();
    ASSERT_NE(question, nullptr) << "the tab asks; " << control->LocationName().raw();
    const std::vector<std::string> text = texts_under(*question);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), "Сайт 127.0.0.1 просит сертификат, чтобы узнать, кто вы. Отправить сайту сертификат?");
    EXPECT_EQ(find_named<Gtk::ComboBoxText>(*question, "choice")->get_active_text(), "Не отправлять сертификат");
    EXPECT_NE(find_button(*question, "Выбрать файл…"), nullptr);
    EXPECT_TRUE(visible_windows(&window).empty()) << "no login dialog, nothing modal";
    find_button(*question, "Не отправлять")->clicked();
    if (mode == G_TLS_AUTHENTICATION_REQUESTED) {
      ASSERT_TRUE(wait_for_title("никто")) << control->LocationName();
    } else {
      ASSERT_TRUE(wait_for_title("Сайту нужен сертификат")) << control->LocationName();
      const std::string page = script("document.body.innerText");
      EXPECT_NE(page.find("пускает только тех, кто предъявит свой сертификат"), std::string::npos) << page;
      EXPECT_EQ(control->LocationURL(), tls->url("/")) << "the address stays";
    }
    EXPECT_TRUE(pump_until([&] { return bar(client_certificates::question_name) == nullptr; }));
  }
}

// A fresh tab's first load goes to a site that asks (a new one each time):
// the engine now and then takes its question back at once and ends the
// load; the tab then asks again rather than stay blank.
TEST_F(ClientCertificateTest, AFreshTabsFirstLoadIsAskedAndNeverLeftBlank)
{
  for (int tab = 0; tab < 8; ++tab) {
    SCOPED_TRACE("tab " + std::to_string(tab));
    const auto tls = asking(G_TLS_AUTHENTICATION_REQUESTED);
    ControlWindow fresh;
    fresh.control->Navigate(tls->url("/"));
    Gtk::InfoBar* question = nullptr;
    ASSERT_TRUE(pump_until([&] {
      question = find_named<Gtk::InfoBar>(fresh.window, client_certificates::question_name);
      return question && question->get_visible();
    })) << "page «" << fresh.control->LocationName() << "» at " << fresh.control->LocationURL();
    find_button(*question, "Не отправлять")->clicked();
    EXPECT_TRUE(pump_until([&] { return fresh.control->LocationName() == "никто"; }))
        << fresh.control->LocationName();
  }
}

TEST_F(ClientCertificateTest, ACertificateFromAFileReachesTheSiteAndIsKeptForTheRun)
{
  const std::string file = TestAuthority::get().client_certificate_file("Анна Петрова");
  const auto tls = asking(G_TLS_AUTHENTICATION_REQUIRED);
  WindowWatch chooser(client_certificates::file_dialog_name, [&](Gtk::Window& dialog) { choose_file(dialog, file); });
  control->Navigate(tls->url("/"));
  Gtk::InfoBar* question = wait_for_question();
  ASSERT_NE(question, nullptr);
  find_button(*question, "Выбрать файл…")->clicked();
  auto* choice = find_named<Gtk::ComboBoxText>(*question, "choice");
  ASSERT_TRUE(pump_until([&] { return choice->get_active_row_number() == 1; }))
      << texts_under(*question).back();
  EXPECT_EQ(choice->get_active_text().raw().rfind("Анна Петрова", 0), 0u) << choice->get_active_text();
  find_button(*question, "Отправить")->clicked();
  ASSERT_TRUE(wait_for_title("CN=Анна Петрова")) << control->LocationName();

  expect_another_tab_not_asked(*tls);
  EXPECT_EQ(chooser.seen(), 1);
}

// A PKCS#12 file behind a password: a wrong one is asked for again, saying
// so, and the right one goes on the first «Отправить».
TEST_F(ClientCertificateTest, APasswordProtectedFileIsSentOnTheFirstTry)
{
  const std::string file = TestAuthority::get().client_certificate_pkcs12("Вера Соколова", "верный-пароль");
  const auto tls = asking(G_TLS_AUTHENTICATION_REQUIRED);
  WindowWatch chooser(client_certificates::file_dialog_name, [&](Gtk::Window& dialog) { choose_file(dialog, file); });
  std::vector<std::string> asked;
  WindowWatch password(client_certificates::password_dialog_name, [&](Gtk::Window& dialog) {
    asked.push_back(texts_under(dialog).front());
    find_named<Gtk::Entry>(dialog, "password")->set_text(asked.size() == 1 ? "неверный" : "верный-пароль");
    find_button(dialog, "ОК")->clicked();
  });
  control->Navigate(tls->url("/"));
  Gtk::InfoBar* question = wait_for_question();
  ASSERT_NE(question, nullptr);
  find_button(*question, "Выбрать файл…")->clicked();
  auto* choice = find_named<Gtk::ComboBoxText>(*question, "choice");
  // Offered among the certificates of the run, and chosen.
  ASSERT_TRUE(pump_until([&] { return choice->get_active_text().raw().rfind("Вера Соколова", 0) == 0; }))
      << texts_under(*question).back();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Файл сертификата защищён паролем. Введите пароль:");
  EXPECT_EQ(asked[1], "Пароль не подошёл. Введите пароль файла сертификата ещё раз:");
  find_button(*question, "Отправить")->clicked();
  ASSERT_TRUE(wait_for_title("CN=Вера Соколова")) << control->LocationName();
}

// The engine takes its question back while the user is in the file chooser
// (the load goes again and asks anew): the file chosen is still read, its
// password asked, and the site's next question offers it, chosen.
TEST_F(ClientCertificateTest, AFileChosenAsTheQuestionWentIsOfferedByTheNextOne)
{
  const std::string file = TestAuthority::get().client_certificate_pkcs12("Олег Иванов", "пароль");
  const auto tls = asking(G_TLS_AUTHENTICATION_REQUIRED);
  Gtk::InfoBar* first = nullptr;
  Gtk::InfoBar* next = nullptr;
  WindowWatch chooser(client_certificates::file_dialog_name, [&](Gtk::Window& dialog) {
    control->Navigate(tls->url("/"));
    pump_until([&] {
      next = bar(client_certificates::question_name);
      return next && next != first && next->get_visible();
    });
    choose_file(dialog, file);
  });
  int passwords = 0;
  WindowWatch password(client_certificates::password_dialog_name, [&](Gtk::Window& dialog) {
    ++passwords;
    find_named<Gtk::Entry>(dialog, "password")->set_text("пароль");
    find_button(dialog, "ОК")->clicked();
  });
  control->Navigate(tls->url("/"));
  first = wait_for_question();
  ASSERT_NE(first, nullptr);
  find_button(*first, "Выбрать файл…")->clicked();
  ASSERT_NE(next, nullptr) << "the site asked again";
  ASSERT_NE(next, first);
  EXPECT_EQ(passwords, 1) << "the chosen file is read";
  auto* choice = find_named<Gtk::ComboBoxText>(*next, "choice");
  EXPECT_EQ(choice->get_active_text().raw().rfind("Олег Иванов", 0), 0u) << choice->get_active_text();
  find_button(*next, "Отправить")->clicked();
  ASSERT_TRUE(wait_for_title("CN=Олег Иванов")) << control->LocationName();
}

// A server that asks for a certificate, lets the handshake end without one
// and then hangs up, as servers of TLS 1.2 that require one may: no
// "certificate required" reaches the browser, only the end of the connection.
class HangingUpServer {
public:
  explicit HangingUpServer(GTlsCertificate* certificate) : certificate_(certificate)
  {
    service_.reset(g_socket_service_new());
    const owned::Object<GSocket> socket = socket_at_fresh_port();
    GError* error = nullptr;
    g_socket_listener_add_socket(G_SOCKET_LISTENER(service_.get()), socket.get(), nullptr, &error);
    owned::Error failure(error);
    const owned::Object<GSocketAddress> bound(g_socket_get_local_address(socket.get(), nullptr));
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    g_signal_connect(service_.get(), "incoming", G_CALLBACK(incoming), this);
    g_socket_service_start(service_.get());
  }
  ~HangingUpServer() { g_socket_service_stop(service_.get()); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
  {
    auto* self = static_cast<HangingUpServer*>(data);
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), self->certificate_, nullptr);
    if (!tls)
      return TRUE;
    g_object_set(tls, "authentication-mode", G_TLS_AUTHENTICATION_REQUESTED, nullptr);
    g_tls_connection_handshake_async(
        G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, nullptr,
        // The connection alone: a handshake may end after the server.
        [](GObject* source, GAsyncResult* result, gpointer) {
          g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, nullptr);
          g_io_stream_close(G_IO_STREAM(source), nullptr, nullptr);
          g_object_unref(source);
        },
        nullptr);
    return TRUE;
  }

  GTlsCertificate* certificate_;
  owned::Object<GSocketService> service_;
  guint16 port_ = 0;
};

// «Не отправлять» at a site that then hangs up: our page says it wants a
// certificate, and trying again asks again.
TEST_F(ClientCertificateTest, DecliningASiteThatHangsUpCanBeChosenAgain)
{
  const owned::Object<GTlsCertificate> certificate = valid_for_loopback();
  HangingUpServer server(certificate.get());
  for (const char* how : {"Попробовать снова", "typed again"}) {
    SCOPED_TRACE(how);
    control->Navigate(server.url());
    Gtk::InfoBar* question = wait_for_question();
    ASSERT_NE(question, nullptr) << "not asked; " << control->LocationName().raw();
    find_button(*question, "Не отправлять")->clicked();
    ASSERT_TRUE(wait_for_title("Сайту нужен сертификат")) << control->LocationName();
    EXPECT_EQ(control->LocationURL(), server.url());
    if (std::string(how) == "Попробовать снова") {
      script("document.getElementById('retry').click(); 1");
      question = wait_for_question();
      ASSERT_NE(question, nullptr) << "not asked again; " << control->LocationName().raw();
      find_button(*question, "Не отправлять")->clicked();
      ASSERT_TRUE(wait_for_title("Сайту нужен сертификат")) << control->LocationName();
    }
  }
}

// A certificate on a token is offered by its name and its token's, and
// sent once the engine has its PIN: a wrong PIN is asked for again, a
// cancelled one sends nothing; the right one reaches the site, and the
// choice is kept for the run.
TEST_F(ClientCertificateTest, ACertificateOnATokenIsOfferedAndSentWithItsPin)
{
  ASSERT_TRUE(tokens_registered) << TestTokens::failure();
  TestTokens::add("Рабочий носитель", "2468", TestAuthority::get().client_certificate_file("Борис Смирнов"));
  const std::string offered = "Борис Смирнов (носитель «Рабочий носитель»)";
  const auto tls = asking(G_TLS_AUTHENTICATION_REQUIRED);
  std::vector<std::string> pins;  // what the PIN dialogs get, in turn; empty cancels
  std::vector<std::string> asked;
  WindowWatch pin_dialog(client_certificates::password_dialog_name, [&](Gtk::Window& dialog) {
    asked.push_back(texts_under(dialog).front());
    const std::string pin = asked.size() <= pins.size() ? pins[asked.size() - 1] : "";
    if (pin.empty()) {
      find_button(dialog, "Отмена")->clicked();
      return;
    }
    find_named<Gtk::Entry>(dialog, "password")->set_text(pin);
    find_button(dialog, "ОК")->clicked();
  });

  pins = {"1111", ""};
  control->Navigate(tls->url("/"));
  ASSERT_TRUE(choose(offered)) << "the token's certificate is offered";
  ASSERT_TRUE(wait_for_title("Сайту нужен сертификат")) << control->LocationName();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Введите PIN-код носителя «Рабочий носитель», чтобы отправить сертификат сайту 127.0.0.1:");
  EXPECT_EQ(asked[1].rfind("PIN-код не подошёл. Введите PIN-код носителя «Рабочий носитель»", 0), 0u) << asked[1];

  asked.clear();
  pins = {"2468"};
  control->Navigate(tls->url("/"));
  ASSERT_TRUE(choose(offered)) << "asked again";
  ASSERT_TRUE(wait_for_title("CN=Борис Смирнов")) << control->LocationName();
  EXPECT_EQ(asked.size(), 1u);

  expect_another_tab_not_asked(*tls);
  // The site's choice for the run names the token's certificate by its URI.
  const auto kept = site::for_run().client_certificates.choice_for(tls->url("/"));
  ASSERT_TRUE(kept && !kept->none);
  EXPECT_EQ(kept->certificate.rfind("pkcs11:", 0), 0u) << kept->certificate;
}

// A page of images from many sites that each ask for a certificate: one
// question at a time, a few waiting their turn (the bar says how many), the
// rest go on without one. The page's questions go with it.
TEST_F(ClientCertificateTest, APageOfImagesFromManyAskingSitesAsksOneAtATimeAndTheRestGoWithIt)
{
  std::vector<std::unique_ptr<LoopbackServer>> sites;
  std::string images;
  for (int i = 0; i < 8; ++i) {
    sites.push_back(asking(G_TLS_AUTHENTICATION_REQUESTED));
    for (const char* name : {"/a.png", "/b.png"})
      images += "<img src='" + sites.back()->url(name) + "'>";
  }
  server.add_page("/images", html_page("Картинки", images));
  server.add_page("/next", html_page("Дальше"));
  control->Navigate(server.url("/images"));

  Gtk::InfoBar* question = nullptr;
  Gtk::Label* waiting = nullptr;
  ASSERT_TRUE(pump_until([&] {
    question = bar(client_certificates::question_name);
    waiting = question ? find_named<Gtk::Label>(*question, "waiting") : nullptr;
    return waiting && waiting->get_text() == "Ещё 3 вопроса ждут своей очереди.";
  })) << (waiting ? waiting->get_text() : "no question");
  int questions = 0;
  std::function<void(Gtk::Widget&)> count = [&](Gtk::Widget& root) {
    questions += root.get_name() == client_certificates::question_name;
    if (auto* container = dynamic_cast<Gtk::Container*>(&root))
      for (Gtk::Widget* child : container->get_children())
        count(*child);
  };
  count(*control);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(texts_under(*question).front(), "Сайт 127.0.0.1 просит сертификат, чтобы узнать, кто вы. Отправить сайту сертификат?");

  open(server.url("/next"), "Дальше");
  EXPECT_TRUE(pump_until([&] { return bar(client_certificates::question_name) == nullptr; }))
      << (bar(client_certificates::question_name) == question ? "the same" : "another");
  pump_for(300ms);
  EXPECT_EQ(bar(client_certificates::question_name), nullptr) << "a question of the page that went came up";
}

}  // namespace

namespace {

// --- https first

// A host the engine keeps to https (HSTS) is never offered http: when its
// https fails, the tab says so as for any https page, with nothing to go
// on to over http, as it always has.
TEST_F(SecurityTest, AHostKeptToHttpsIsNotOfferedHttp)
{
  const auto certificate = TestAuthority::get().server_certificate("strict.ru");
  std::optional<LoopbackServer> tls(std::in_place, certificate.get());
  tls->add_handler("/", [](SoupServerMessage* msg) {
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "Strict-Transport-Security",
                                "max-age=3600");
    const std::string page = html_page("Строгий сайт");
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
  });
  server.add_page("/", html_page("Открытая страница"));
  server.add_page("/from", html_page("Ссылка", "<a id='go' href='http://strict.ru/'>туда</a>"));
  proxy.route("strict.ru", server.port(), tls->port());
  open("strict.ru", "Строгий сайт");

  // Its https goes down.
  tls.reset();
  proxy.route("strict.ru", server.port(), 0);
  open(server.url("/from"), "Ссылка");
  script("document.getElementById('go').click(); 1");
  ASSERT_TRUE(wait_for_title("Не удалось открыть страницу")) << control->LocationName();
  EXPECT_EQ(control->LocationURL(), "https://strict.ru/");
  EXPECT_EQ(server.hits("/"), 0);
}

}  // namespace
