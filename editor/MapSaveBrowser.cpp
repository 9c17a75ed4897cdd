#include "editor/MapSaveBrowser.h"

#include <memory>

namespace
{
constexpr int browserFlags = juce::FileBrowserComponent::saveMode |
                             juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting;
} // namespace

MapSaveBrowser::MapSaveBrowser (const juce::String& title, const juce::File& startFile)
    : browser (browserFlags, startFile, &filter, nullptr),
      box (title, {}, browser, true, browser.findColour (juce::AlertWindow::backgroundColourId))
{
}

void MapSaveBrowser::launch (const juce::String& title, const juce::File& startFile, OnSave onSave)
{
    auto dialog = std::make_shared<MapSaveBrowser> (title, startFile);
    dialog->box.centreWithDefaultSize (nullptr);
    dialog->box.enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [dialog, onSave = std::move (onSave)] (int result)
                                     {
                                         if (result != 0)
                                             onSave (dialog->browser.getRoot(),
                                                     typedNameOf (dialog->browser));

                                         // Gone once the modal machinery is done with its box.
                                         juce::MessageManager::callAsync ([dialog] {});
                                     }),
                                 false);
}

juce::String MapSaveBrowser::typedNameOf (const juce::FileBrowserComponent& browser)
{
    // The browser hands out only the name joined onto its folder; its one text
    // box of its own is where the name is typed.
    for (const auto* child : browser.getChildren())
        if (const auto* nameBox = dynamic_cast<const juce::TextEditor*> (child))
            return nameBox->getText();
    return browser.getSelectedFile (0).getFileName();
}
