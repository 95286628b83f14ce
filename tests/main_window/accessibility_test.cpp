#include "main_window_fixture.h"
#include "support/fake_browser_control.h"
#include "ui/owned.h"

#include <atk/atk.h>

#include <string>
#include <vector>

namespace {

std::string accessible_name(Gtk::Widget& widget)
{
  const char* name = atk_object_get_name(gtk_widget_get_accessible(widget.gobj()));
  return name ? name : "";
}

// What a screen reader (and a test driving the program as a user) finds.
class Accessibility : public testing::Test {
protected:
  void SetUp() override
  {
    window = TFMain::create();
    window->show();
  }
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
  for (const auto& [widget, name] : named)
    EXPECT_EQ(accessible_name(*widget), name) << gtk_buildable_get_name(GTK_BUILDABLE(widget->gobj()));
}

TEST_F(Accessibility, MenuHintsAreDescriptions)
{
  const char* hint = atk_object_get_description(gtk_widget_get_accessible(GTK_WIDGET(window->MNewList->gobj())));
  EXPECT_STREQ(hint, "Открыть новую вкладку");
}

TEST_F(Accessibility, TabsAreNamedByTheirCaptionsAndTheStatusByItsText)
{
  window->MNewListClick();
  fakes.made[1]->name = "Заголовок";
  window->WebBrowser_ProgressChange(*fakes.made[1], 100, 100);

  AtkObject* tabs = gtk_widget_get_accessible(GTK_WIDGET(window->PageControl1->gobj()));
  ASSERT_EQ(atk_object_get_n_accessible_children(tabs), 2);
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    const owned::Object<AtkObject> page(atk_object_ref_accessible_child(tabs, i));
    names.push_back(atk_object_get_name(page.get()) ? atk_object_get_name(page.get()) : "");
    EXPECT_EQ(atk_object_get_role(page.get()), ATK_ROLE_PAGE_TAB);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Новая вкладка", "Заголовок"}));
  EXPECT_EQ(accessible_name(*window->StatusBarMain), " Загрузка завершена!");
}

// A screen reader's bridge asks every object an event names for its name and
// state. Taking the window down, page by page, must not have it ask the tab
// strip about pages that are already gone.
gboolean ask_like_a_screen_reader(GSignalInvocationHint*, guint n, const GValue* values, gpointer)
{
  for (guint i = 0; i < n; ++i) {
    gpointer object = G_VALUE_HOLDS_OBJECT(&values[i]) ? g_value_get_object(&values[i])
                      : G_VALUE_HOLDS_POINTER(&values[i]) ? g_value_get_pointer(&values[i]) : nullptr;
    if (!ATK_IS_OBJECT(object))
      continue;
    atk_object_get_name(ATK_OBJECT(object));
    // Asked for and let go, as the bridge does.
    const owned::Object<AtkStateSet> states(atk_object_ref_state_set(ATK_OBJECT(object)));
  }
  return TRUE;
}

TEST_F(Accessibility, TakingTheWindowDownRaisesNoToolkitErrors)
{
  window->MNewListClick();
  window->MNewListClick();
  AtkObject* tabs = gtk_widget_get_accessible(GTK_WIDGET(window->PageControl1->gobj()));
  ASSERT_EQ(atk_object_get_n_accessible_children(tabs), 3);

  int criticals = 0;
  const guint log = g_log_set_handler(
      "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
        ++*static_cast<int*>(count);
        ADD_FAILURE() << message;
      },
      &criticals);
  const guint states = atk_add_global_event_listener(ask_like_a_screen_reader, "Gtk:AtkObject:state-change");
  const guint children = atk_add_global_event_listener(ask_like_a_screen_reader, "Gtk:AtkObject:children-changed");
  window->MExidClick();
  window.reset();
  atk_remove_global_event_listener(children);
  atk_remove_global_event_listener(states);
  g_log_remove_handler("Gtk", log);
  EXPECT_EQ(criticals, 0);
}

}  // namespace
