/*
 * Each frame turns the strip's local x into a page index and colours every dot that has an Image
 * by whether it is that page's.
 */
#include "game/screens/PageDots.h"

#include <cmath>

#include "platform/ui.h"

namespace zt {

void PageDots::Describe(TypeBuilder<PageDots>& t) {
  t.Field("pages", &PageDots::pages)
      .Required()
      .Field("pageWidth", &PageDots::pageWidth)
      .Range(1, 1e6)
      .Field("dots", &PageDots::dots)
      .Required()
      .Field("onColor", &PageDots::onColor)
      .Field("offColor", &PageDots::offColor);
}

int PageDots::PageAt(float x) const {
  const int last = static_cast<int>(dots.size()) - 1;
  // At width 1000, x = -1400 gives 1. With three dots, x = -5200 gives 5, held to 2.
  const int page = static_cast<int>(std::lround(-x / pageWidth));
  return page < 0 ? 0 : page > last ? last : page;
}

void PageDots::OnFrame() {
  const int current = PageAt(pages->transform().localPosition().x);
  for (size_t i = 0; i < dots.size(); ++i)
    if (Image* img = dots[i] ? dots[i]->GetComponent<Image>() : nullptr)
      img->color = static_cast<int>(i) == current ? onColor : offColor;
}

}  // namespace zt
