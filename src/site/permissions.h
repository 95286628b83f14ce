#pragma once

#include <map>
#include <vector>
#include <string>
#include <utility>

namespace site {

// A kind of access a site may ask for, and how the browser words it.
struct AccessKind {
  const char* kind;      // as the answers keep it
  const char* question;  // completes "Сайт X ..." on the question bar
  const char* name;      // the lock's popover lists the answers by it
};

// Every kind, in one table.
namespace access {
inline constexpr AccessKind geolocation{"geolocation", "хочет узнать, где вы находитесь.", "Местоположение"};
inline constexpr AccessKind notifications{"notifications", "хочет показывать уведомления.", "Уведомления"};
inline constexpr AccessKind camera{"camera", "хочет пользоваться камерой.", "Камера"};
inline constexpr AccessKind microphone{"microphone", "хочет пользоваться микрофоном.", "Микрофон"};
inline constexpr AccessKind camera_and_microphone{"camera+microphone", "хочет пользоваться камерой и микрофоном.",
                                                  "Камера и микрофон"};
inline constexpr const AccessKind* all[] = {&geolocation, &notifications, &camera, &microphone, &camera_and_microphone};
}  // namespace access

// The kind kept as `kind`, or null for one the browser does not know.
const AccessKind* access_kind(const std::string& kind);

// What the user answered to the sites' requests (location, notifications,
// camera, microphone), for the run. Keyed by origin: the web grants a
// permission to an origin, and an answer given to https://a.example must not
// pass to http://a.example or to another port.
class Permissions {
public:
  enum class Decision { allow, deny, ask };
  // `none`: the question went unanswered (the page went on, the tab closed).
  enum class Reply { allow, deny, none };

  // What to do with `kind` of access asked for by the page at `uri`.
  Decision decide(const std::string& uri, const std::string& kind) const;

  // Keeps the user's reply to a question; an unanswered one is no answer,
  // and the site is asked again next time.
  void take(const std::string& uri, const std::string& kind, Reply reply);

  // The answers kept for the origin of `uri`, by kind of access.
  struct Answer {
    std::string kind;
    bool allowed;
  };
  std::vector<Answer> answers_for(const std::string& uri) const;
  // Forgets the answer about `kind` for the origin of `uri`: the site is
  // asked again next time.
  void forget(const std::string& uri, const std::string& kind);

private:
  // Origin and kind of access → allowed.
  std::map<std::pair<std::string, std::string>, bool> answers_;
};

}  // namespace site
