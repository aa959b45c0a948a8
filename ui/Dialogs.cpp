#include "ui/Dialogs.h"

#include "ui/ModalLoop.h"

#include <memory>

namespace {

// The real thing: modal alert windows, native file choosers and popup menus.
class JuceDialogs final : public Dialogs
{
public:
    int alert(const AlertRequest& request) override
    {
        const auto icon = request.icon.value_or(juce::MessageBoxIconType::NoIcon);
        juce::AlertWindow window(request.title, request.message, icon);
        if (request.custom != nullptr)
            window.addCustomComponent(request.custom);
        for (const auto& button : request.buttons)
            window.addButton(button.text, button.result, button.key);
        const int result = ModalLoop::run(window);
        if (request.custom != nullptr)
            window.removeCustomComponent(0);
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
        return chosen ? chooser.getResult() : juce::File();
    }

    int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        auto chosen = std::make_shared<std::pair<bool, int>>(false, 0);
        juce::PopupMenu(menu).showMenuAsync(options, [chosen](int id) { *chosen = { true, id }; });
        ModalLoop::runUntil([&chosen] { return chosen->first; });
        return chosen->second;
    }

    void showMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void(int)> callback) override
    {
        juce::PopupMenu(menu).showMenuAsync(options, std::move(callback));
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
