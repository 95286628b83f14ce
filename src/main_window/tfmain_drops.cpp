// Links and address texts dropped on the address box or the tab strip.
#include "main_window/tfmain.h"

#include <glibmm/main.h>
#include <gtkmm/selectiondata.h>

namespace {

// What a dropped link or address text gives: the first address of a list,
// or the text on its first line, without surrounding blanks.
Glib::ustring dropped_address(const Gtk::SelectionData& data)
{
  const std::vector<Glib::ustring> uris = data.get_uris();
  Glib::ustring text = uris.empty() ? data.get_text() : uris.front();
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == Glib::ustring::npos)
    return {};
  text = text.substr(first);
  text = text.substr(0, text.find_first_of("\r\n"));
  return text.substr(0, text.find_last_not_of(" \t") + 1);
}

GdkDragAction drop_action(GdkDragContext* context)
{
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  if (offered & GDK_ACTION_COPY)
    return GDK_ACTION_COPY;
  if (offered & GDK_ACTION_LINK)
    return GDK_ACTION_LINK;
  return gdk_drag_context_get_suggested_action(context);
}

// The kinds of data a link or an address text comes as, best first.
Glib::RefPtr<Gtk::TargetList> address_targets()
{
  auto targets = Gtk::TargetList::create(std::vector<Gtk::TargetEntry>());
  targets->add_uri_targets(0);
  targets->add_text_targets(0);
  return targets;
}

}  // namespace

// The target takes links and texts from elsewhere; its own drags (the box's
// text moved inside it, a tab moved along the strip) keep their usual
// handling. On the tab strip only the tabs take a drop: over the page, the
// page's view has its own.
void TFMain::accept_dropped_addresses(Gtk::Widget& target, void (TFMain::*dropped)(const Glib::ustring&))
{
  const Glib::RefPtr<Gtk::TargetList> ours = address_targets();
  const Glib::RefPtr<Gtk::TargetList> kept = target.drag_dest_get_target_list();
  kept->add_uri_targets(0);
  kept->add_text_targets(0);

  auto takes = [this, &target, ours](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y) {
    if (gtk_drag_get_source_widget(context->gobj()) == target.gobj())
      return GDK_NONE;
    if (&target == PageControl1) {
      if (Gtk::Widget* page = PageControl1->get_nth_page(PageControl1->get_current_page())) {
        int px = 0, py = 0;
        if (PageControl1->translate_coordinates(*page, x, y, px, py) && px >= 0 && py >= 0 &&
            px < page->get_allocated_width() && py < page->get_allocated_height())
          return GDK_NONE;
      }
    }
    return gtk_drag_dest_find_target(target.gobj(), context->gobj(), ours->gobj());
  };

  target.signal_drag_motion().connect(
      [takes](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) {
        if (takes(context, x, y) == GDK_NONE)
          return false;
        gdk_drag_status(context->gobj(), drop_action(context->gobj()), time);
        return true;
      },
      false);
  target.signal_drag_drop().connect(
      [takes, &target](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time) {
        const GdkAtom kind = takes(context, x, y);
        if (kind == GDK_NONE)
          return false;
        gtk_drag_get_data(target.gobj(), context->gobj(), kind, time);
        return true;
      },
      false);
  target.signal_drag_data_received().connect(
      [this, &target, ours, dropped](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                     const Gtk::SelectionData& data, guint, guint time) {
        guint info = 0;
        if (gtk_drag_get_source_widget(context->gobj()) == target.gobj() ||
            !gtk_target_list_find(ours->gobj(), gtk_selection_data_get_target(data.gobj()), &info))
          return;
        // Not the toolkit's own insertion of the text where it fell.
        g_signal_stop_emission_by_name(target.gobj(), "drag-data-received");
        const Glib::ustring address = dropped_address(data);
        context->drag_finish(!address.empty(), false, time);
        // After the drag has ended: loading, or the tab-limit message.
        if (!address.empty())
          Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, dropped), address));
      },
      false);
}
