// The tab set: creating tabs and the commands that act on the active one.
#include "main_window/image_list.h"
#include "main_window/message_box.h"
#include "main_window/tab_registry.h"
#include "main_window/tfmain.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

using namespace UMainBrowser;

namespace {

constexpr const char* new_tab_caption = "Новая вкладка";
constexpr const char* tab_limit_text = " Открыто максимальное кол.вкладок!\n Используйте созданные вкладки!";

BrowserControl* active_browser()
{
  const int i = FMain->PageControl1->get_current_page();
  return i >= 0 && i < TabsCreated ? WebBrowsers[i] : nullptr;
}

// A tab shows an icon and a caption; its accessible name is the caption.
Gtk::Widget* make_tab_label(Gtk::Image* icon, const Glib::ustring& caption)
{
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  box->pack_start(*icon, false, false);
  box->pack_start(*Gtk::manage(new Gtk::Label(caption)), false, false);
  box->show_all();
  return box;
}

Gtk::Label* caption_label(Gtk::Notebook& pages, int index)
{
  auto* box = dynamic_cast<Gtk::Box*>(pages.get_tab_label(*pages.get_nth_page(index)));
  if (!box)
    return nullptr;
  for (auto* child : box->get_children())
    if (auto* label = dynamic_cast<Gtk::Label*>(child))
      return label;
  return nullptr;
}

}  // namespace

void TFMain::make_tab()
{
  if (TabsCreated >= MaxTabs) {
    show_message(this, tab_limit_text);
    return;
  }

  auto* page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  TabSheets[TabsCreated] = page;
  PageControl1->append_page(*page, *make_tab_label(image_list::image(ImageListMain, 18, 16, 16, get_scale_factor()),
                                                    new_tab_caption));
  const Glib::ustring count = Glib::ustring::format(PageControl1->get_n_pages());
  page->set_name("TabSheet" + count);

  BrowserControl* browser = BrowserControl::create("WebBrowser" + count + "1");
  WebBrowsers[TabsCreated] = browser;
  page->pack_start(*browser, true, true);
  browser->signal_progress_change().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_ProgressChange));
  browser->signal_new_window2().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_NewWindow2));
  browser->signal_popup_blocked().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_PopupBlocked));
  browser->signal_full_screen().connect(sigc::mem_fun(*FMain, &TFMain::WebBrowser_FullScreen));
  page->show_all();

  PageControl1->set_current_page(TabsCreated);
  ++TabsCreated;
}

void TFMain::navigate_address()
{
  if (BrowserControl* browser = active_browser())
    browser->Navigate(ComboBoxAdres->get_entry_text());
}

void TFMain::MNewListClick()
{
  make_tab();
}

void TFMain::MBackClick()
{
  if (BrowserControl* browser = active_browser())
    browser->GoBack();
}

void TFMain::MForwardClick()
{
  if (BrowserControl* browser = active_browser())
    browser->GoForward();
}

void TFMain::MStopClick()
{
  if (BrowserControl* browser = active_browser())
    browser->Stop();
}

void TFMain::MRenewClick()
{
  if (BrowserControl* browser = active_browser())
    browser->Refresh();
}

Glib::ustring TFMain::tab_caption(int index) const
{
  auto* label = caption_label(*PageControl1, index);
  return label ? label->get_text() : Glib::ustring();
}

void TFMain::set_tab_caption(int index, const Glib::ustring& caption)
{
  if (auto* label = caption_label(*PageControl1, index))
    label->set_text(caption);
}
