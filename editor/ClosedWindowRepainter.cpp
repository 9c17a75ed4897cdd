#include "editor/ClosedWindowRepainter.h"

#include <algorithm>

ClosedWindowRepainter::ClosedWindowRepainter (juce::Component& ownerToRepaint)
    : owner (ownerToRepaint), frames (&ownerToRepaint, [this] { checkWindows(); })
{
}

void ClosedWindowRepainter::checkWindows()
{
    const auto* ownPeer = owner.getPeer();
    windowsNow.clear();
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i);
            peer != nullptr && peer != ownPeer && peer->getComponent().isVisible())
            windowsNow.push_back ({peer, peer->getNativeHandle(), peer->getComponent().getScreenBounds()});

    for (const auto& seen : windowsSeen)
    {
        const auto now =
            std::find_if (windowsNow.begin(), windowsNow.end(),
                          [&seen] (const OpenWindow& window) { return window.isSameWindowAs (seen); });
        if (now == windowsNow.end() || now->screenBounds != seen.screenBounds)
            repaintOwnWindowWhere (seen.screenBounds);
    }

    std::swap (windowsSeen, windowsNow);
}

void ClosedWindowRepainter::repaintOwnWindowWhere (juce::Rectangle<int> screenArea)
{
    // The whole window the owner sits in: in the standalone app and in hosts
    // a wrapper around the editor shares its window and may have been covered too.
    auto* window = owner.getTopLevelComponent();
    window->repaint (window->getLocalArea (nullptr, screenArea).getIntersection (window->getLocalBounds()));
}
