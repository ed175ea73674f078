#pragma once
// A row of dots under the shop's page strip: one per page, the one in view lit, so the
// player sees where they are and that more pages follow.
#include <vector>

#include "platform/component.h"
#include "platform/render.h"

namespace zt {

class PageDots : public Component {
 public:
  GameObject* pages = nullptr;  // the strip; page i is in view at x = -i * pageWidth
  float pageWidth = 1000;
  std::vector<GameObject*> dots;  // in page order, each with an Image
  Color onColor{1, 0.82f, 0.4f, 1};
  Color offColor{1, 1, 1, 0.3f};

  void OnFrame() override;
  /// The page nearest to being in view for a strip at local x.
  int PageAt(float x) const;
  static void Describe(TypeBuilder<PageDots>& t);
};

}  // namespace zt
