#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

// A yes/no question about a page, asked inside its tab: a bar above the view
// when the view sits in a box, a dialog otherwise.
namespace question_bar {

// `answer` gets true for `yes`, false for `no`, a closed bar, or a view that
// went on to another page or away.
void ask(WebKitWebView* view, const std::string& text, const std::string& yes, const std::string& no,
         std::function<void(bool)> answer);

}  // namespace question_bar
