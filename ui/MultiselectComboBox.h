// A box that looks like a combo box but lets the user tick any number of its
// items: its drop-down is a popup menu with tick marks, choosing an entry flips
// its tick, and the box shows the ticked items' texts. Owners fill it, set
// ticks silently from their data and learn of user changes, always
// asynchronously, through MultiselectComboBox::Listener.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class MultiselectComboBox : public juce::Component,
                            public juce::SettableTooltipClient,
                            public juce::Label::Listener,
                            public juce::Value::Listener,
                            public juce::AsyncUpdater
{
public:
    // Setwright's build shortens the ticked texts, separates them by blanks,
    // takes a third argument to setItemTicked and draws a glass button.
    enum class Variant
    {
        roomwright,
        setwright
    };

    struct Item
    {
        juce::String text;
        int itemId = 0; // never 0 for a stored item
        bool isEnabled = true;
        bool isTicked = false;
        bool isHeading = false;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void multiselectComboBoxChanged(MultiselectComboBox* box) = 0;
    };

    static constexpr int setwrightTextLength = 10; // characters kept of each ticked text in Setwright

    explicit MultiselectComboBox(const juce::String& componentName = {}, Variant variant = Variant::roomwright);
    ~MultiselectComboBox() override;

    // The user may untick the last ticked item; owners set this directly.
    bool allowEmptySelection = true;
    const juce::String noChoicesMessage { "(no choices)" };

    // Appends an enabled, unticked item; an empty text or id 0 adds nothing.
    void addItem(const juce::String& text, int itemId);
    // Removes every item and selects nothing, silently.
    void clear();

    // Sets a tick without telling anyone; 0 or an unknown id does nothing.
    void setItemTicked(int itemId, bool ticked);
    // Setwright's form: with silent false the listeners hear of it (asynchronously).
    void setItemTicked(int itemId, bool ticked, bool silent);
    bool isItemTicked(int itemId) const;
    void setItemEnabled(int itemId, bool enabled);
    // Flips a tick and tells the listeners asynchronously.
    void toggleItem(int itemId);

    // A null listener or one already present is not added.
    void addListener(Listener* listener);

    int getNumItems() const noexcept { return static_cast<int>(items.size()); }
    int getItemId(int index) const;
    juce::String getItemText(int index) const;
    int indexOfItemId(int itemId) const;
    // The last item with that id, or null.
    const Item* findItemById(int itemId) const;
    juce::String getText() const;

    // Single selection as a JUCE combo box has it: the text shows the one item.
    void setSelectedId(int itemId, juce::NotificationType notification = juce::sendNotificationAsync);
    int getSelectedId() const;
    int getSelectedItemIndex() const;
    void setSelectedItemIndex(int index, juce::NotificationType notification = juce::sendNotificationAsync);
    juce::Value& getSelectedIdAsValue() { return currentId; }

    bool isPopupActive() const noexcept { return menuActive; }
    // Opens the tick menu through the dialog seam unless it is open already.
    virtual void showPopup();

    void setTooltip(const juce::String& newTooltip) override;
    juce::String getTooltip() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;
    void enablementChanged() override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    void labelTextChanged(juce::Label* label) override;
    void valueChanged(juce::Value& value) override;
    void handleAsyncUpdate() override;

private:
    Item* itemForId(int itemId);
    const Item* itemForId(int itemId) const;
    void rebuildText();
    void popupClosed(int result);
    void nudgeSelectedItem(int delta);
    void paintArrow(juce::Graphics& g, juce::Rectangle<float> button);
    void paintGlassButton(juce::Graphics& g, juce::Rectangle<float> button);

    const Variant variant;
    std::vector<Item> items;
    juce::Value currentId;
    int lastCurrentId = 0;
    bool isButtonDown = false;
    bool menuActive = false;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<juce::Label> label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MultiselectComboBox)
};
