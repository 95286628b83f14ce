#include "ui/certificate_view.h"

#include "windowing/dialog_hints.h"
#include "base/owned.h"

#include <gcr/gcr.h>
#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <memory>

namespace certificate_view {
namespace {

// gcr's view paints its «Подробности» on pure red, over what the theme says
// (a colour it sets for testing and never took out). A rule above the
// program's own priority, as the user's own style sheet would be, puts the
// theme's back in our certificate windows alone.
void undo_the_red_band()
{
  static const bool done = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "#TalviraCertificate textview > widget, #TalviraCertificate textview > widget * { background-color: transparent; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_USER);
    return true;
  }();
  (void)done;
}

// One window per click; closed, it hides, and its owner lets it go.
class CertificateWindow : public Gtk::Dialog {
public:
  CertificateWindow(Gtk::Window& parent, const Glib::ustring& host, const std::vector<Der>& chain)
  {
    set_name("TalviraCertificate");
    undo_the_red_band();
    set_title("Сертификат сайта " + host);
    set_transient_for(parent);
    set_skip_taskbar_hint(true);
    set_default_size(560, 620);
    dialog_hints::apply(*this);
    add_button("Закрыть", Gtk::RESPONSE_CLOSE);

    for (const Der& der : chain)
      certificates_.emplace_back(gcr_simple_certificate_new(der.data(), der.size()));
    widget_ = GTK_WIDGET(gcr_certificate_widget_new(certificates_.empty() ? nullptr : certificates_.front().get()));

    Gtk::Box* area = get_content_area();
    area->set_spacing(8);
    area->set_border_width(8);
    // The chain, the site's own certificate first: each may be looked at.
    if (certificates_.size() > 1) {
      chain_label_.set_text("Цепочка сертификатов:");
      chain_label_.set_xalign(0);
      area->pack_start(chain_label_, Gtk::PACK_SHRINK);
      for (size_t i = 0; i < certificates_.size(); ++i) {
        const owned::String name(gcr_certificate_get_subject_name(certificates_[i].get()));
        const Glib::ustring role = i == 0 ? "Сайт" : i + 1 == certificates_.size() ? "Корневой центр" : "Выдавший центр";
        chain_.append(role + ": " + (name ? name.get() : "?"));
      }
      chain_.set_active(0);
      chain_.set_name("chain");
      chain_.signal_changed().connect([this] {
        const int i = chain_.get_active_row_number();
        if (i >= 0 && i < static_cast<int>(certificates_.size()))
          gcr_certificate_widget_set_certificate(GCR_CERTIFICATE_WIDGET(widget_), certificates_[i].get());
      });
      area->pack_start(chain_, Gtk::PACK_SHRINK);
    }
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroller_.gobj()), widget_);
    area->pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
    area->show_all();
  }

protected:
  // The button, and Escape and the close box too: the dialog turns its
  // delete event into a response of its own.
  void on_response(int) override { hide(); }

private:
  std::vector<owned::Object<GcrCertificate>> certificates_;
  GtkWidget* widget_ = nullptr;  // belongs to the scroller
  Gtk::Label chain_label_;
  Gtk::ComboBoxText chain_;
  Gtk::ScrolledWindow scroller_;
};

}  // namespace

std::unique_ptr<Gtk::Window> make(Gtk::Window& parent, const Glib::ustring& host, const std::vector<Der>& chain)
{
  return std::make_unique<CertificateWindow>(parent, host, chain);
}

}  // namespace certificate_view
