/*
 * Builds the rules on the first call; later calls share them.
 */
#include "site/rules.h"

namespace site {

Rules& for_run()
{
  static Rules rules;
  return rules;
}

}  // namespace site
