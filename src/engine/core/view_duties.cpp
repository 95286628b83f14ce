#include "engine/core/view_duties.h"

#include "engine/core/page_state.h"
#include "engine/navigation/network_duties.h"
#include "engine/page/choosers.h"
#include "engine/page/full_screen_video.h"
#include "engine/page/media_errors.h"
#include "engine/page/page_duties.h"
#include "engine/page/spelling.h"
#include "engine/security/certificates.h"
#include "engine/security/insecure_passwords.h"

namespace view_duties {

PageState& attach(WebKitWebView* view)
{
  // The record first: the duties keep their parts in it, and its handler of
  // the load events comes before any duty's own.
  page_state::attach(view);
  // The navigations first (the content blocker comes with them, after their
  // own decisions), then what the page may do, the choosers and full screen
  // it asks for, spelling, the word about media that cannot play, passwords
  // over http, and last the lock's mixed content.
  network_duties::attach_to_view(view);
  page_duties::attach_to_view(view);
  choosers::attach_to_view(view);
  full_screen_video::attach_to_view(view);
  spelling::attach_to_view(view);
  media_errors::attach_to_view(view);
  insecure_passwords::attach_to_view(view);
  certificates::attach_to_view(view);
  return page_state::of(view);
}

}  // namespace view_duties
