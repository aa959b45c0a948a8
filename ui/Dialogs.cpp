#include "ui/Dialogs.h"

#include "ui/ModalLoop.h"
#include "ui/QueuedDisplayEvents.h"

#include <memory>

namespace {

constexpr int kWideMargin = 20; // beside a component that widens its box

// An alert window keeps to 70 % of the display's width and lays its own
// component out from a tenth of that in, which cuts off a wide editor. Such
// a box is widened to hold the whole component, as far as the display
// allows, with the component and the buttons centred.
void fitWideComponent(juce::AlertWindow& window, juce::Component& custom)
{
    if (custom.getRight() + kWideMargin <= window.getWidth())
        return;
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = displays.getDisplayForRect(window.getBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return;
    const juce::Rectangle<int> area = display->userArea;
    const int width = juce::jmin(custom.getWidth() + 2 * kWideMargin, area.getWidth());
    const int shift = (width - window.getWidth()) / 2;
    window.setBounds(window.getBounds().withSizeKeepingCentre(width, window.getHeight()).constrainedWithin(area));
    custom.setTopLeftPosition(juce::jmax(0, (width - custom.getWidth()) / 2), custom.getY());
    for (juce::Component* child : window.getChildren())
        if (child != &custom && dynamic_cast<juce::TextButton*>(child) != nullptr)
            child->setTopLeftPosition(child->getX() + shift, child->getY());
}

// The real thing: modal alert windows, native file choosers and popup menus.
class JuceDialogs final : public Dialogs
{
public:
    int alert(const AlertRequest& request) override
    {
        int result = 0;
        {
            const auto icon = request.icon.value_or(juce::MessageBoxIconType::NoIcon);
            juce::AlertWindow window(request.title, request.message, icon);
            if (request.custom != nullptr)
                window.addCustomComponent(request.custom);
            for (const auto& button : request.buttons)
                window.addButton(button.text, button.result, button.key);
            if (request.custom != nullptr)
                fitWideComponent(window, *request.custom);
            result = ModalLoop::run(window);
            if (request.custom != nullptr)
                window.removeCustomComponent(0);
        }
        handleQueuedDisplayEvents();
        return result;
    }

    juce::File chooseFile(const FileRequest& request) override
    {
        juce::FileChooser chooser(request.title, request.start, request.pattern);
        bool chosen = false;
        switch (request.kind)
        {
            case FileRequest::Kind::open: chosen = chooser.browseForFileToOpen(); break;
            case FileRequest::Kind::save: chosen = chooser.browseForFileToSave(request.warnAboutOverwriting); break;
            case FileRequest::Kind::folder: chosen = chooser.browseForDirectory(); break;
        }
        handleQueuedDisplayEvents();
        return chosen ? chooser.getResult() : juce::File();
    }

    int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        auto chosen = std::make_shared<std::pair<bool, int>>(false, 0);
        juce::PopupMenu(menu).showMenuAsync(options, [chosen](int id) { *chosen = { true, id }; });
        ModalLoop::runUntil([&chosen] { return chosen->first; });
        handleQueuedDisplayEvents();
        return chosen->second;
    }

    void showMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void(int)> callback) override
    {
        juce::PopupMenu(menu).showMenuAsync(options, [callback = std::move(callback)](int chosen) {
            handleQueuedDisplayEvents();
            if (callback)
                callback(chosen);
        });
    }
};

Dialogs* installed = nullptr;

} // namespace

Dialogs& Dialogs::get()
{
    static JuceDialogs juceDialogs;
    return installed != nullptr ? *installed : juceDialogs;
}

void Dialogs::set(Dialogs* dialogs)
{
    installed = dialogs;
}
