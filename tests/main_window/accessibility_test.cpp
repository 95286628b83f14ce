/*
 * Checks what assistive technology and a keyboard user get from the main window, which the fixture
 * builds over fake browser controls for every test. Names, descriptions, roles and states are read
 * through ATK from the widgets' accessible objects. The layout tests change the X server's
 * layouts, find the physical key that carries a keyval, and pass that key to the window's shortcut
 * lookup, to GTK's event dispatch or to the X server. Since the layout outlives a test, their
 * teardown sets plain US again. The last test queries accessible objects from inside ATK events
 * while the window is being destroyed.
 */
#include "main_window_fixture.h"
#include "support/fake_browser_control.h"
#include "base/owned.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string accessible_name(Gtk::Widget& widget)
{
  // The accessible belongs to the widget and the name to the accessible, so neither is released
  // here. An unset name is null, which std::string cannot be built from, so it becomes an empty
  // string and fails a comparison in the ordinary way.
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

// The first label inside `widget`.
const Gtk::Widget& text_in(const Gtk::Widget& widget)
{
  // The search goes depth first and a label is its own result, which ends the recursion.
  if (dynamic_cast<const Gtk::Label*>(&widget))
    return widget;
  if (auto* container = dynamic_cast<const Gtk::Container*>(&widget))
    for (const Gtk::Widget* child : container->get_children())
      if (const Gtk::Widget& found = text_in(*child); dynamic_cast<const Gtk::Label*>(&found))
        return found;
  // With no label below, the widget itself comes back instead of null. That is why the loop above
  // and the menu test cast the result before taking it for a label.
  return widget;
}

// What a screen reader (and a test driving the program as a user) finds.
class Accessibility : public testing::Test {
protected:
  void SetUp() override
  {
    window = TFMain::create();
    window->show();
  }
  // Declared before the window, so it is constructed first and destroyed last; the window goes
  // down while the fakes object still exists.
  UseFakeBrowserControls fakes;
  std::unique_ptr<TFMain> window;
};

TEST_F(Accessibility, EveryControlIsNamedByItsCaption)
{
  const std::vector<std::pair<Gtk::Widget*, std::string>> named = {
    {window->N1, "Файл"}, {window->MNewList, "Новая вкладка"}, {window->MExid, "Выход"},
    {window->N2, "Навигация"}, {window->MBack, "Назад"}, {window->MForward, "Вперед"},
    {window->MStop, "Стоп"}, {window->MRenew, "Обновить"}, {window->N4, "Настройки"},
    {window->MNOpenWin, "Открывать новые окна в этом браузере"}, {window->N3, "Информация"},
    {window->MOProgramme, "О программе"}, {window->TBBack, "Назад"}, {window->TBForward, "Вперед"},
    {window->TBStop, "Стоп"}, {window->TBRenew, "Обновить"}, {window->SpeedButton1, "Новая вкладка"},
    {window->SBVornix, "Vornix"}, {window->SBYandex, "Яндекс"}, {window->SBGoogle, "Google"},
    {window->SBMail, "Mail.ru"}, {window->SBKontakt, "Контакт"}, {window->ComboBoxAdres, "Адрес"},
  };
  // Several widgets share a caption, such as MBack and TBBack with "Назад", so a failure reports
  // the buildable name to tell them apart.
  for (const auto& [widget, name] : named)
    EXPECT_EQ(accessible_name(*widget), name) << gtk_buildable_get_name(GTK_BUILDABLE(widget->gobj()));
}

TEST_F(Accessibility, MenuHintsAreDescriptions)
{
  // ATK keeps the description apart from the name, so the hint does not replace the caption
  // checked above. The string comparison below also takes a null hint and reports it as a
  // mismatch.
  const char* hint = atk_object_get_description(gtk_widget_get_accessible(GTK_WIDGET(window->MNewList->gobj())));
  EXPECT_STREQ(hint, "Открыть новую вкладку");
}

TEST_F(Accessibility, TabsAreNamedByTheirCaptionsAndTheStatusByItsText)
{
  window->MNewListClick();
  // The title has to be in place before the progress report: that report, 100 of 100, is the one
  // event sent here, and both the tab's new name and the finished status text are expected to
  // follow from it.
  fakes.made[1]->name = "Заголовок";
  window->WebBrowser_ProgressChange(*fakes.made[1], 100, 100);

  AtkObject* tabs = gtk_widget_get_accessible(GTK_WIDGET(window->PageControl1->gobj()));
  ASSERT_EQ(atk_object_get_n_accessible_children(tabs), 2);
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    // This call returns a new reference, unlike gtk_widget_get_accessible, which lends one; the
    // owner releases it at the end of each round.
    const owned::Object<AtkObject> page(atk_object_ref_accessible_child(tabs, i));
    names.push_back(atk_object_get_name(page.get()) ? atk_object_get_name(page.get()) : "");
    EXPECT_EQ(atk_object_get_role(page.get()), ATK_ROLE_PAGE_TAB);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Новая вкладка", "Заголовок"}));
  EXPECT_EQ(accessible_name(*window->StatusBarMain), " Загрузка завершена!");
}

TEST_F(Accessibility, TheProgressBarIsNamed)
{
  EXPECT_EQ(accessible_name(*window->ProgressBarLoad), "Ход загрузки страницы");
}

// The quick links are reached with Tab, as every other control, and pressed
// with Enter or Space.
TEST_F(Accessibility, TheQuickLinksAreReachedWithTabAndPressedWithEnterAndSpace)
{
  const std::vector<Gtk::Button*> links = {window->SpeedButton1, window->SBVornix, window->SBYandex,
                                           window->SBGoogle, window->SBMail, window->SBKontakt};
  window->ComboBoxAdres->get_entry()->grab_focus();
  std::vector<Gtk::Widget*> reached;
  // The limit of 40 presses ends the loop when a link cannot be reached. Other controls may take
  // the focus in between, so more presses than links are allowed.
  for (int i = 0; i < 40 && reached.size() < links.size(); ++i) {
    press_key(*window, GDK_KEY_Tab);
    // A link is recorded when the focus arrives on it, not again while it stays there. Coming back
    // to a link after another one would add it twice and break the comparison of the order below.
    for (Gtk::Button* link : links)
      if (window->get_focus() == link && (reached.empty() || reached.back() != link))
        reached.push_back(link);
  }
  EXPECT_EQ(reached, std::vector<Gtk::Widget*>(links.begin(), links.end())) << "each in turn, by Tab";

  // Back with Shift+Tab too.
  window->SBKontakt->grab_focus();
  // X delivers Shift+Tab as the keyval ISO_Left_Tab, not as Tab, so the press needs that keyval
  // along with the Shift mask.
  press_key(*window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(window->get_focus(), window->SBMail);
  // And on out of the band after the last.
  window->SBKontakt->grab_focus();
  press_key(*window, GDK_KEY_Tab);
  EXPECT_TRUE(std::find(links.begin(), links.end(), window->get_focus()) == links.end());

  FakeBrowserControl& page = *fakes.made[0];
  struct PressCase {
    Gtk::Button* link;
    guint key;
    const char* address;
  };
  for (const PressCase& c : {PressCase{window->SBYandex, GDK_KEY_Return, "https://ya.ru/"},
                             PressCase{window->SBGoogle, GDK_KEY_space, "https://www.google.com.ua/"},
                             PressCase{window->SBKontakt, GDK_KEY_KP_Enter, "https://vk.com/"}}) {
    c.link->grab_focus();
    press_key(*window, c.key);
    // GTK shows a button pressed by key for a moment before it emits clicked, so the load has to
    // be waited for. The list grows over the three cases, and as their addresses differ, its last
    // entry cannot be left from the case before.
    EXPECT_TRUE(pump_until([&] { return !page.navigated.empty() && page.navigated.back() == c.address; }))
        << gdk_keyval_name(c.key) << " on " << c.link->get_label();
  }
  for (Gtk::Button* link : links) {
    const owned::Object<AtkStateSet> states(
        atk_object_ref_state_set(gtk_widget_get_accessible(GTK_WIDGET(link->gobj()))));
    EXPECT_TRUE(atk_state_set_contains_state(states.get(), ATK_STATE_FOCUSABLE)) << link->get_label();
  }
}

// --- keys on every keyboard layout

// Sets the test's own X server's layouts, as `setxkbmap -layout` does on a
// desktop, and waits until the toolkit has taken the new keymap in.
void set_layouts(const char* layouts)
{
  // A failed assertion in this helper returns from the helper alone; the test that called it goes
  // on.
  const char* argv[] = {"setxkbmap", "-layout", layouts, nullptr};
  gint status = -1;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           nullptr, nullptr, &status, &error))
      << (error ? error->message : "");
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "setxkbmap -layout " << layouts;
  // Searching backwards from position 0 is a test for the prefix: "ru,us" gives true, "us,ru" and
  // "us" give false.
  const bool russian_first = std::string(layouts).rfind("ru", 0) == 0;
  // The L key: Д in the Russian group, l in the Latin one.
  ASSERT_TRUE(pump_until([&] {
    // GDK learns of a new keymap from X events, so the check is repeated while events are pumped.
    // It translates the L key in group 0 without modifiers: under "ru,us" that is Cyrillic_de,
    // under "us,ru" it is l. A keymap without any l counts as not ready yet.
    guint first = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_l, &keys, &n) || n == 0)
      return false;
    const guint keycode = keys[0].keycode;
    g_free(keys);
    gdk_keymap_translate_keyboard_state(keymap, keycode, GdkModifierType(0), 0, &first, nullptr, nullptr, nullptr);
    return first == (russian_first ? GDK_KEY_Cyrillic_de : GDK_KEY_l);
  })) << "the toolkit never saw the layouts " << layouts;
}

// Where a Latin layout has `keyval`: its key, and the group and level.
bool latin_place(guint keyval, GdkKeymapKey& place)
{
  // Despite the name, any keyval can be looked up; the menu test asks for Cyrillic letters. When
  // nothing is found, `place` is left as the caller set it.
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n))
    return false;
  bool found = false;
  // Level 0 is the plain key and level 1 the key with Shift. Higher levels need a further
  // modifier, which the callers do not press, so such entries are passed over and the first usable
  // one wins.
  for (gint i = 0; i < n && !found; ++i)
    if (keys[i].level <= 1) {
      place = keys[i];
      found = true;
    }
  g_free(keys);
  return found;
}

// The key press X delivers for `keycode` with `state` while layout `group`
// is on: the keyval is that group's.
GdkEventKey key_press_as_x_delivers(guint keycode, guint state, int group)
{
  // The fields not set here stay zero, the window among them, so this is enough for a lookup but
  // not for dispatch. With "ru,us" the same L keycode yields Cyrillic_de for group 0 and l for
  // group 1.
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.state = state;
  event.hardware_keycode = keycode;
  event.group = group;
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()), keycode,
                                      GdkModifierType(state), group, &event.keyval, nullptr, nullptr, nullptr);
  return event;
}

class KeysOnEveryLayout : public Accessibility {
protected:
  // The layout belongs to the X server, so the next test would inherit it. The window is still
  // alive at this point, because the fixture's members are destroyed after TearDown.
  void TearDown() override { set_layouts("us"); }
};

TEST_F(KeysOnEveryLayout, EveryKeyOfTheTableActsOnItsKeyWhicheverLayoutIsOnAndFirst)
{
  struct LayoutCase {
    const char* layouts;
    int group;
    const char* on;
  };
  // The group is the layout's position in the list: in "ru,us" Russian is 0 and US is 1, in
  // "us,ru" the other way round.
  for (const LayoutCase& c : {LayoutCase{"ru,us", 0, "Russian"}, LayoutCase{"ru,us", 1, "US"},
                              LayoutCase{"us,ru", 1, "Russian"}, LayoutCase{"us,ru", 0, "US"}}) {
    set_layouts(c.layouts);
    int letters = 0;
    for (const TFMain::BrowserKey& k : TFMain::browser_keys()) {
      // GDK answers yes to both is_lower and is_upper for a keyval without case, so the condition
      // below skips symbols whose level disagrees with the entry's Shift. A letter such as l
      // answers yes to one of them and is tested whatever its level.
      GdkKeymapKey place{};
      ASSERT_TRUE(latin_place(k.key, place)) << gdk_keyval_name(k.key);
      // A symbol on the shifted level comes only with Shift.
      if ((place.level == 1) != bool(k.mods & GDK_SHIFT_MASK) && gdk_keyval_is_lower(k.key) == gdk_keyval_is_upper(k.key))
        continue;
      const GdkEventKey event = key_press_as_x_delivers(place.keycode, k.mods, c.group);
      // 0x400 to 0x4FF is Unicode's Cyrillic block. The count proves that the cases with Russian
      // on really pressed Cyrillic keyvals; without it a wrong group would pass unnoticed as plain
      // Latin.
      letters += gdk_keyval_to_unicode(event.keyval) >= 0x400 && gdk_keyval_to_unicode(event.keyval) < 0x500;
      const TFMain::BrowserKey* found = TFMain::browser_key(&event);
      ASSERT_NE(found, nullptr) << gdk_keyval_name(k.key) << " pressed as " << gdk_keyval_name(event.keyval) << " under "
                                << c.layouts << " with " << c.on << " on";
      EXPECT_EQ(found->key, k.key) << gdk_keyval_name(event.keyval) << " under " << c.layouts << " with " << c.on;
      EXPECT_EQ(found->mods, k.mods) << gdk_keyval_name(event.keyval) << " under " << c.layouts << " with " << c.on;
    }
    // With Russian on, the letter keys were pressed as Cyrillic letters.
    EXPECT_EQ(letters > 0, std::string(c.on) == "Russian") << c.layouts;
  }
}

// Sends `press` and its release to `window` through the toolkit's own
// event delivery.
void send_key(Gtk::Window& window, const GdkEventKey& press)
{
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // This overwrites the whole key structure, type and window included, so the fields that differ
    // from the press have to be set after it.
    event->key = press;
    event->key.type = type;
    // gdk_event_free drops a reference to the event's window, so the event must hold one of its
    // own.
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Alt and a letter of its caption opens a menu, with the Russian layout on;
// the caption reads the same.
TEST_F(KeysOnEveryLayout, TheMenusOpenWithAltAndALetterOfTheirCaption)
{
  set_layouts("ru,us");
  struct MenuCase {
    Gtk::MenuItem* menu;
    guint letter;
    const char* caption;
  };
  for (const MenuCase& c : {MenuCase{window->N1, GDK_KEY_Cyrillic_ef, "Файл"},
                            MenuCase{window->N2, GDK_KEY_Cyrillic_en, "Навигация"},
                            MenuCase{window->N4, GDK_KEY_Cyrillic_es, "Настройки"},
                            MenuCase{window->N3, GDK_KEY_Cyrillic_i, "Информация"}}) {
    // A menu item without a label comes back as itself, and the cast then gives null. The label's
    // text is read without the mnemonic underscore, which is why it can equal the bare caption.
    const auto* label = dynamic_cast<const Gtk::Label*>(&text_in(*c.menu));
    ASSERT_NE(label, nullptr) << c.caption;
    EXPECT_EQ(label->get_text(), c.caption);
    // The focus starts in the address entry, so the menu has to open even while a text field has
    // the keyboard.
    window->ComboBoxAdres->get_entry()->grab_focus();
    GdkKeymapKey place{};
    ASSERT_TRUE(latin_place(c.letter, place));
    send_key(*window, key_press_as_x_delivers(place.keycode, GDK_MOD1_MASK, place.group));
    EXPECT_TRUE(pump_until([&] { return c.menu->get_submenu()->get_mapped(); }))
        << "Alt+" << gdk_keyval_name(c.letter) << " for " << c.caption;
    // An open menu takes the keyboard, so the next case may begin only after this one has left the
    // screen.
    window->MainMenu1->cancel();
    ASSERT_TRUE(pump_until([&] { return !c.menu->get_submenu()->get_mapped(); }));
  }
}

// The keys through the X server itself, as a keyboard presses them: the
// server's layout and group, the toolkit's event.
TEST_F(KeysOnEveryLayout, CtrlLAndCtrlTOnTheKeysMarkedDAndEWithRussianFirst)
{
  set_layouts("ru,us");
  window->present();
  // Keys faked in the server go to whichever window has the input focus, unlike those of send_key,
  // which name their window.
  ASSERT_TRUE(pump_until([&] { return window->is_active(); })) << "the window never got the keyboard";
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // Group 0 is the Russian one under "ru,us".
  XkbLockGroup(x, XkbUseCoreKbd, 0);
  const auto press = [&](guint latin) {
    GdkKeymapKey place{};
    ASSERT_TRUE(latin_place(latin, place));
    // Control goes down first and up last, so the server itself adds it to the key's state. XSync
    // then waits until the server has handled the requests, and its False keeps the queued events
    // for GDK.
    const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
    XTestFakeKeyEvent(x, control, True, CurrentTime);
    XTestFakeKeyEvent(x, place.keycode, True, CurrentTime);
    XTestFakeKeyEvent(x, place.keycode, False, CurrentTime);
    XTestFakeKeyEvent(x, control, False, CurrentTime);
    XSync(x, False);
  };
  // The keys as the toolkit got them from the server.
  static std::vector<guint> delivered;
  // The handler is a plain function pointer and can capture nothing, hence the static list; it is
  // emptied because it would survive a repeated run.
  delivered.clear();
  gdk_event_handler_set(
      [](GdkEvent* event, gpointer) {
        // The press of Control itself is left out, so two shortcuts leave two entries. Every event
        // is still passed on, since this handler replaces GTK's own.
        if (event->type == GDK_KEY_PRESS && !event->key.is_modifier)
          delivered.push_back(event->key.keyval);
        gtk_main_do_event(event);
      },
      nullptr, nullptr);
  // This makes the second tab, so Ctrl+T below has to bring the count to 3. The focus then goes to
  // the tab strip, or Ctrl+L would have nothing to change.
  window->MNewListClick();
  window->PageControl1->set_current_page(0);
  window->PageControl1->grab_focus();
  auto* entry = window->ComboBoxAdres->get_entry();
  ASSERT_NE(window->get_focus(), entry);
  press(GDK_KEY_l);
  EXPECT_TRUE(pump_until([&] { return window->get_focus() == entry; })) << "Ctrl+Д";
  press(GDK_KEY_t);
  EXPECT_TRUE(pump_until([&] { return UMainBrowser::TabsCreated == 3; })) << "Ctrl+Е";
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  // The keyvals arrived as Cyrillic letters, so the shortcuts were matched by the key and not by
  // the letter.
  EXPECT_EQ(delivered, (std::vector<guint>{GDK_KEY_Cyrillic_de, GDK_KEY_Cyrillic_ie}));
}

// A screen reader's bridge asks every object an event names for its name and
// state. Taking the window down, page by page, must not have it ask the tab
// strip about pages that are already gone.
gboolean ask_like_a_screen_reader(GSignalInvocationHint*, guint n, const GValue* values, gpointer)
{
  // The first value is the object that emitted the signal, the others are the signal's arguments.
  // A child may come as a bare pointer instead of an object value, so both kinds are read, and
  // whatever is not an ATK object is skipped.
  for (guint i = 0; i < n; ++i) {
    gpointer object = G_VALUE_HOLDS_OBJECT(&values[i]) ? g_value_get_object(&values[i])
                      : G_VALUE_HOLDS_POINTER(&values[i]) ? g_value_get_pointer(&values[i]) : nullptr;
    if (!ATK_IS_OBJECT(object))
      continue;
    atk_object_get_name(ATK_OBJECT(object));
    // Asked for and let go, as the bridge does.
    const owned::Object<AtkStateSet> states(atk_object_ref_state_set(ATK_OBJECT(object)));
  }
  // TRUE keeps the emission hook installed; FALSE would remove it after the first event.
  return TRUE;
}

TEST_F(Accessibility, TakingTheWindowDownRaisesNoToolkitErrors)
{
  window->MNewListClick();
  window->MNewListClick();
  AtkObject* tabs = gtk_widget_get_accessible(GTK_WIDGET(window->PageControl1->gobj()));
  ASSERT_EQ(atk_object_get_n_accessible_children(tabs), 3);

  int criticals = 0;
  // Warnings count as well as criticals, and each one fails the test with its own text.
  const guint log = g_log_set_handler(
      "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
        ++*static_cast<int*>(count);
        ADD_FAILURE() << message;
      },
      &criticals);
  const guint states = atk_add_global_event_listener(ask_like_a_screen_reader, "Gtk:AtkObject:state-change");
  const guint children = atk_add_global_event_listener(ask_like_a_screen_reader, "Gtk:AtkObject:children-changed");
  // Both listeners stay on through the exit and the destruction, because the events raised there
  // are the ones under test.
  window->MExidClick();
  window.reset();
  atk_remove_global_event_listener(children);
  atk_remove_global_event_listener(states);
  // The handler holds a pointer to the local counter, so it has to go before the test returns.
  g_log_remove_handler("Gtk", log);
  EXPECT_EQ(criticals, 0);
}

}  // namespace
