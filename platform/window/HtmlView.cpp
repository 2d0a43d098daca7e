#include "platform/window/HtmlView.h"

namespace gui {

namespace {

HtmlViewMaker& Maker()
{
    static HtmlViewMaker maker;
    return maker;
}

}  // namespace

void SetHtmlViewMaker(HtmlViewMaker maker)
{
    Maker() = std::move(maker);
}

std::unique_ptr<HtmlView> MakeHtmlView()
{
    return Maker() ? Maker()() : nullptr;
}

}  // namespace gui
