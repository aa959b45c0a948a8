/*
 * Puts each request on screen through JUCE and hands back the user's choice. The blocking calls
 * wait in ModalLoop or FileChooserBox and run handleQueuedDisplayEvents() before returning, while
 * showMenuAsync runs it inside the callback, ahead of the caller's own function. Callers go
 * through Dialogs::get(), which reads the shared pointer that set() stores.
 */
#include "ui/Dialogs.h"

#include "ui/AlertBoxLayout.h"
#include "ui/FileChooserBox.h"
#include "ui/ModalLoop.h"
#include "ui/QueuedDisplayEvents.h"

#include <memory>

namespace {

// The real thing: modal alert windows, file choosers and popup menus.
class JuceDialogs final : public Dialogs
{
public:
    int alert(const AlertRequest& request) override
    {
        // The inner block destroys the window before the queued events are handled, so result is
        // declared outside it.
        int result = 0;
        {
            const auto icon = request.icon.value_or(juce::MessageBoxIconType::NoIcon);
            juce::AlertWindow window(request.title, request.message, icon);
            if (request.custom != nullptr)
                window.addCustomComponent(request.custom);
            for (const auto& button : request.buttons)
                window.addButton(button.text, button.result, button.key);
            AlertBoxLayout::fit(window, request.message);
            result = ModalLoop::run(window);
            // The component belongs to the caller, so it is detached while the window still
            // exists; it is the sole custom component, hence index 0.
            if (request.custom != nullptr)
                window.removeCustomComponent(0);
        }
        handleQueuedDisplayEvents();
        return result;
    }

    juce::File chooseFile(const FileRequest& request) override
    {
        const juce::File chosen = FileChooserBox::run(request);
        handleQueuedDisplayEvents();
        return chosen;
    }

    int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        // The flag tells a dismissed menu (id 0) from one not yet answered. The lambda shares
        // ownership of the pair, so it doesn't depend on this stack frame.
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

// Not owned: whoever installs an object keeps it alive until set() replaces it.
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
