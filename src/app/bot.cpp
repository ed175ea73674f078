#include "app/bot.h"

#include "app/session.h"
#include "engine/scene.h"

namespace zt {

void Bot::Frame(Scene& scene, Session& session) {
  (void)scene;
  (void)session;
}

}  // namespace zt
