/*
 * Draws a combo box whose menu ticks several items, and keeps a single selected id beside the
 * ticks. A mouse press or the Return key leads to showPopup, the answer comes back to popupClosed,
 * and toggleItem flips the tick, rebuilds the text and schedules one asynchronous call to the
 * listeners. Ticks and single selection write to the same label, so the last one set is what
 * shows, and getSelectedId checks the label before it trusts the stored id. The label is replaced
 * whenever the look or a colour changes.
 */
#include "ui/MultiselectComboBox.h"

#include "ui/Dialogs.h"

namespace {

// Layout and drawing constants.
constexpr int labelInset = 1;                 // label's x and y inside the box
constexpr int labelWidthExtra = 3;            // label width = box width - box height + this
constexpr float labelFontScale = 0.85f;       // font height = min(scale x box height, max)
constexpr float labelFontMax = 15.0f;
constexpr int popupItemHeightMin = 12;        // popup item height = box height clamped to these
constexpr int popupItemHeightMax = 24;
constexpr int dragRepeatMs = 300;             // auto-repeat while the button is held
constexpr int dragRepeatMovingMs = 50;
constexpr float focusOutline = 2.0f;          // outline with keyboard focus, else 1
constexpr float arrowLineWidth = 1.5f;
constexpr float arrowTop = 0.3f;              // arrow: fractions of the button's height
constexpr float arrowBottom = 0.7f;
constexpr float arrowTipX = 0.35f;            // and of its width
constexpr float arrowRightX = 0.7f;
constexpr float disabledArrowBrightness = 0.5f;
// Setwright's glass button, as the framework's second look draws a combo box's.
constexpr float glassOutlineDown = 1.2f;
constexpr float glassOutline = 0.5f;
constexpr float glassOutlineDisabled = 0.3f;
constexpr float glassDisabledAlpha = 0.5f;
constexpr float glassArrowX = 0.3f;
constexpr float glassArrowH = 0.2f;

} // namespace

MultiselectComboBox::MultiselectComboBox(const juce::String& componentName, Variant v)
    : juce::Component(componentName), variant(v), currentId(juce::var(0))
{
    currentId.addListener(this);
    setRepaintsOnMouseActivity(true);
    // Creates the first label. The other methods use label without a null check, so this has to
    // happen before the constructor ends.
    lookAndFeelChanged();
}

MultiselectComboBox::~MultiselectComboBox()
{
    currentId.removeListener(this);
    // Closes every open menu of the application, not just this box's, hence the test that this box
    // has one open.
    if (menuActive)
        juce::PopupMenu::dismissAllActiveMenus();
    label.reset();
}

// ---- Items ----

MultiselectComboBox::Item* MultiselectComboBox::itemForId(int itemId)
{
    // 0 stands for "no item" throughout: a dismissed menu and an empty selection both report it.
    if (itemId == 0)
        return nullptr;
    // Searches from the back, so of several items with the same id the last added is found, while
    // indexOfItemId finds the first; the two agree only when ids are unique. The pointer leads
    // into the item list and must not be kept past clear().
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->itemId == itemId)
            return &*it;
    return nullptr;
}

const MultiselectComboBox::Item* MultiselectComboBox::itemForId(int itemId) const
{
    return const_cast<MultiselectComboBox*>(this)->itemForId(itemId);
}

const MultiselectComboBox::Item* MultiselectComboBox::findItemById(int itemId) const
{
    return itemForId(itemId);
}

void MultiselectComboBox::addItem(const juce::String& text, int itemId)
{
    if (text.isEmpty() || itemId == 0)
        return;
    items.push_back({ text, itemId, true, false, false });
}

void MultiselectComboBox::clear()
{
    items.clear();
    // An editable box keeps its text and its selected id, as the text may have been typed rather
    // than taken from an item.
    if (!label->isEditable())
        setSelectedId(0, juce::dontSendNotification);
}

void MultiselectComboBox::setItemTicked(int itemId, bool ticked)
{
    // Ticks set through this form are silent; a caller that wants the listeners told passes false
    // to the other overload.
    setItemTicked(itemId, ticked, true);
}

void MultiselectComboBox::setItemTicked(int itemId, bool ticked, bool silent)
{
    auto* item = itemForId(itemId);
    if (item == nullptr)
        return;
    item->isTicked = ticked;
    rebuildText();
    repaint();
    // Several changes before the message loop runs again are merged into one call to the
    // listeners.
    if (!silent)
        triggerAsyncUpdate();
}

bool MultiselectComboBox::isItemTicked(int itemId) const
{
    const auto* item = itemForId(itemId);
    return item != nullptr && item->isTicked;
}

void MultiselectComboBox::setItemEnabled(int itemId, bool enabled)
{
    // Needs no repaint: the enabled state shows only in the menu, which showPopup builds anew each
    // time.
    if (auto* item = itemForId(itemId))
        item->isEnabled = enabled;
}

void MultiselectComboBox::toggleItem(int itemId)
{
    auto* item = itemForId(itemId);
    if (item == nullptr)
        return;
    item->isTicked = !item->isTicked;
    rebuildText();
    repaint();
    triggerAsyncUpdate();
}

int MultiselectComboBox::getItemId(int index) const
{
    // An index out of range gives 0, which setSelectedId takes as "select nothing".
    return juce::isPositiveAndBelow(index, getNumItems()) ? items[static_cast<size_t>(index)].itemId : 0;
}

juce::String MultiselectComboBox::getItemText(int index) const
{
    return juce::isPositiveAndBelow(index, getNumItems()) ? items[static_cast<size_t>(index)].text : juce::String();
}

int MultiselectComboBox::indexOfItemId(int itemId) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].itemId == itemId)
            return static_cast<int>(i);
    return -1;
}

juce::String MultiselectComboBox::getText() const
{
    return label->getText();
}

void MultiselectComboBox::rebuildText()
{
    juce::String text;
    for (const auto& item : items)
    {
        if (!item.isTicked)
            continue;
        // The names follow the order of the items, not the order of ticking. With "Left" and
        // "Right" ticked the plain form reads "Left, Right"; the other cuts each name to
        // setwrightTextLength characters and puts a space after each, the last included.
        if (variant == Variant::setwright)
            text << item.text.substring(0, setwrightTextLength) << " ";
        else
            text << (text.isEmpty() ? "" : ", ") << item.text;
    }
    label->setText(text, juce::dontSendNotification);
}

// ---- Listeners ----

void MultiselectComboBox::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.add(listener); // the list ignores one already present
}

void MultiselectComboBox::handleAsyncUpdate()
{
    // The list calls the last added first and stops once the box is gone.
    juce::Component::BailOutChecker checker(this);
    listeners.callChecked(checker, [this](Listener& l) { l.multiselectComboBoxChanged(this); });
}

void MultiselectComboBox::labelTextChanged(juce::Label*)
{
    // Reached when the user edits the text; the box's own writes to the label use
    // dontSendNotification and do not come through here.
    triggerAsyncUpdate();
}

void MultiselectComboBox::valueChanged(juce::Value&)
{
    // setSelectedId stores lastCurrentId along with currentId, so the echo of its own write stops
    // here and only a change made to the Value from elsewhere goes on.
    if (lastCurrentId != static_cast<int>(currentId.getValue()))
        setSelectedId(currentId.getValue());
}

// ---- Single selection ----

void MultiselectComboBox::setSelectedId(int itemId, juce::NotificationType notification)
{
    const auto* item = itemForId(itemId);
    const auto text = item != nullptr ? item->text : juce::String();
    // Comparing the id alone is not enough: ticks or typing may have rewritten the label since
    // this id was selected, and then the item's text has to be put back.
    if (lastCurrentId == itemId && label->getText() == text)
        return;
    label->setText(text, juce::dontSendNotification);
    lastCurrentId = itemId;
    currentId = itemId;
    repaint();
    if (notification != juce::dontSendNotification)
    {
        triggerAsyncUpdate();
        // Runs the pending update at once instead of from the message loop. A listener may delete
        // the box in that call, so nothing may touch members after it.
        if (notification == juce::sendNotificationSync)
            handleUpdateNowIfNeeded();
    }
}

int MultiselectComboBox::getSelectedId() const
{
    const int id = currentId.getValue();
    const auto* item = itemForId(id);
    // The id counts only while the label still shows that item's text. With "Right" selected and
    // then both items ticked, the label reads "Left, Right" and the result is 0.
    return item != nullptr && label->getText() == item->text ? id : 0;
}

int MultiselectComboBox::getSelectedItemIndex() const
{
    const int index = indexOfItemId(currentId.getValue());
    return getText() == getItemText(index) ? index : -1;
}

void MultiselectComboBox::setSelectedItemIndex(int index, juce::NotificationType notification)
{
    setSelectedId(getItemId(index), notification);
}

void MultiselectComboBox::nudgeSelectedItem(int delta)
{
    // Steps over disabled items and stops at either end without wrapping: from index 1 with item 2
    // disabled, +1 lands on 3. With nothing selected the start is -1, so +1 begins at the first
    // item and -1 does nothing. A delta of 0 could loop for ever on a disabled item.
    for (int i = getSelectedItemIndex() + delta; juce::isPositiveAndBelow(i, getNumItems()); i += delta)
    {
        if (items[static_cast<size_t>(i)].isEnabled)
        {
            setSelectedItemIndex(i);
            return;
        }
    }
}

// ---- Popup ----

void MultiselectComboBox::showPopup()
{
    // One click can ask for the menu on press, drag and release; only the first request opens it.
    if (menuActive)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    for (const auto& item : items)
        menu.addItem(item.itemId, item.text, item.isEnabled, item.isTicked);
    if (items.empty())
        menu.addItem(1, noChoicesMessage, false, false);

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(this)
                             .withItemThatMustBeVisible(getSelectedId())
                             .withMinimumWidth(getWidth())
                             .withMaximumNumColumns(1)
                             .withStandardItemHeight(juce::jlimit(popupItemHeightMin, popupItemHeightMax, getHeight()));

    // Set before the menu is handed over, so that popupClosed has the last word even if the answer
    // comes at once.
    menuActive = true;
    // The box may be deleted while the menu is open; the callback then finds a null pointer and
    // does nothing.
    juce::Component::SafePointer<MultiselectComboBox> safe(this);
    Dialogs::get().showMenuAsync(menu, options, [safe](int result) {
        if (auto* box = safe.getComponent())
            box->popupClosed(result);
    });
}

void MultiselectComboBox::popupClosed(int result)
{
    menuActive = false;
    if (result == 0)
        return;
    // Choosing a ticked item would untick it. If it is the only one, the count is 1 and the choice
    // is dropped without telling the listeners; with two ticked, the count is 2 and the toggle
    // goes ahead.
    if (!allowEmptySelection && isItemTicked(result))
    {
        int ticked = 0;
        for (const auto& item : items)
            ticked += item.isTicked ? 1 : 0;
        if (ticked == 1)
            return; // the last tick stays
    }
    toggleItem(result);
}

// ---- Tooltip ----

void MultiselectComboBox::setTooltip(const juce::String& newTooltip)
{
    SettableTooltipClient::setTooltip(newTooltip);
    // The label covers most of the box and is the component under the mouse there, so it needs the
    // tooltip as well.
    label->setTooltip(newTooltip);
}

juce::String MultiselectComboBox::getTooltip()
{
    return label->getTooltip();
}

// ---- Mouse and keys ----

void MultiselectComboBox::mouseDown(const juce::MouseEvent& e)
{
    beginDragAutoRepeat(dragRepeatMs);
    isButtonDown = isEnabled() && !e.mods.isPopupMenu();
    // Presses on the label arrive here through addMouseListener. On an editable label they belong
    // to the text, so only a press beside it opens the menu.
    if (isButtonDown && (e.eventComponent == this || !label->isEditable()))
        showPopup();
}

void MultiselectComboBox::mouseDrag(const juce::MouseEvent& e)
{
    beginDragAutoRepeat(dragRepeatMovingMs);
    // Auto-repeat sends drag events even while the mouse rests, so real movement is required
    // before a held press opens the menu.
    if (isButtonDown && e.mouseWasDraggedSinceMouseDown())
        showPopup();
}

void MultiselectComboBox::mouseUp(const juce::MouseEvent& e)
{
    // Only mouseDown sets the flag, and not for a disabled box or a context-menu click, so
    // releases after those end here.
    if (!isButtonDown)
        return;
    isButtonDown = false;
    repaint();
    const auto here = e.getEventRelativeTo(this);
    if (reallyContains(here.getPosition(), true) && (here.eventComponent == this || !label->isEditable()))
        showPopup();
}

bool MultiselectComboBox::keyPressed(const juce::KeyPress& key)
{
    // Mouse buttons are left out of the comparison, so an arrow key still counts while one is
    // held.
    const auto noMods = [&key] { return key.getModifiers().withoutMouseButtons() == juce::ModifierKeys(); };
    if (!menuActive)
    {
        const auto mods = key.getModifiers();
        if (key.getKeyCode() == juce::KeyPress::returnKey && !mods.isShiftDown() && !mods.isCtrlDown()
            && !mods.isAltDown())
        {
            showPopup();
            return true;
        }
        return false;
    }
    const int code = key.getKeyCode();
    if ((code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey) && noMods())
    {
        nudgeSelectedItem(-1);
        return true;
    }
    if ((code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey) && noMods())
    {
        nudgeSelectedItem(1);
        return true;
    }
    return false;
}

bool MultiselectComboBox::keyStateChanged(bool isKeyDown)
{
    using K = juce::KeyPress;
    // Claims the press of an arrow key, so that it is not passed on to the parent component.
    return isKeyDown
           && (K::isKeyCurrentlyDown(K::upKey) || K::isKeyCurrentlyDown(K::leftKey)
               || K::isKeyCurrentlyDown(K::downKey) || K::isKeyCurrentlyDown(K::rightKey));
}

void MultiselectComboBox::focusGained(FocusChangeType) { repaint(); }
void MultiselectComboBox::focusLost(FocusChangeType) { repaint(); }
void MultiselectComboBox::enablementChanged() { repaint(); }
// The label holds copies of the colours, so it has to be built again to pick up new ones.
void MultiselectComboBox::colourChanged() { lookAndFeelChanged(); }

// ---- Look ----

void MultiselectComboBox::lookAndFeelChanged()
{
    repaint();
    auto fresh = std::make_unique<juce::Label>();
    // Carries over what callers set on the old label; there is none on the call from the
    // constructor. Pointers to the old label are invalid once it is replaced below.
    if (label != nullptr)
    {
        fresh->setEditable(label->isEditableOnSingleClick());
        fresh->setJustificationType(label->getJustificationType());
        fresh->setTooltip(label->getTooltip());
        fresh->setText(label->getText(), juce::dontSendNotification);
    }
    label = std::move(fresh); // the old label leaves the box as it is deleted

    addAndMakeVisible(*label);
    // With an editable label the keyboard focus belongs to its text editor, not to the box.
    setWantsKeyboardFocus(!label->isEditable());
    label->addListener(this);
    label->addMouseListener(this, false);

    const auto text = findColour(juce::ComboBox::textColourId);
    label->setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour(juce::Label::textColourId, text);
    label->setColour(juce::TextEditor::textColourId, text);
    label->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour(juce::TextEditor::highlightColourId, findColour(juce::TextEditor::highlightColourId));
    label->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // The box's size has not changed, so no layout would follow by itself, and the new label has
    // neither bounds nor font yet.
    resized();
}

void MultiselectComboBox::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    // Leaves a nearly square button at the right: a box of 200 by 24 gets a label 179 wide that
    // ends at x = 180, which leaves 20 for the button. The font there is 15 high, since 0.85 x 24
    // = 20.4 is over the maximum.
    label->setBounds(labelInset, labelInset, w - h + labelWidthExtra, h - 2 * labelInset);
    label->setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), "Regular",
                              juce::jmin(labelFontScale * static_cast<float>(h), labelFontMax)));
}

void MultiselectComboBox::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll(findColour(juce::ComboBox::backgroundColourId));

    if (isEnabled() && hasKeyboardFocus(false))
    {
        g.setColour(findColour(juce::ComboBox::buttonColourId));
        g.drawRect(bounds, static_cast<int>(focusOutline));
    }
    else
    {
        g.setColour(findColour(juce::ComboBox::outlineColourId));
        g.drawRect(bounds, 1);
    }

    // The button starts where the label ends, so painting depends on the bounds set in resized().
    const float buttonX = static_cast<float>(label->getRight());
    const juce::Rectangle<float> button(buttonX, 0.0f, static_cast<float>(getWidth()) - buttonX,
                                        static_cast<float>(getHeight()));
    if (variant == Variant::setwright)
        paintGlassButton(g, button);
    else
        paintArrow(g, button);
}

void MultiselectComboBox::paintArrow(juce::Graphics& g, juce::Rectangle<float> b)
{
    // An open "V", stroked rather than filled. In a button 20 by 24 its points lie at (0, 7.2),
    // (7, 16.8) and (14, 7.2) from the button's corner.
    juce::Path arrow;
    arrow.startNewSubPath(b.getX(), b.getY() + arrowTop * b.getHeight());
    arrow.lineTo(b.getX() + arrowTipX * b.getWidth(), b.getY() + arrowBottom * b.getHeight());
    arrow.lineTo(b.getX() + arrowRightX * b.getWidth(), b.getY() + arrowTop * b.getHeight());
    g.setColour(isEnabled() ? juce::Colours::white : juce::Colours::white.withMultipliedBrightness(disabledArrowBrightness));
    g.strokePath(arrow, juce::PathStrokeType(arrowLineWidth));
}

void MultiselectComboBox::paintGlassButton(juce::Graphics& g, juce::Rectangle<float> b)
{
    // The outline's width is also the inset on each side, so a pressed button shrinks a little: 20
    // wide, it is drawn 17.6 wide instead of 19.
    const float outline = isEnabled() ? (isButtonDown ? glassOutlineDown : glassOutline) : glassOutlineDisabled;
    const auto colour = findColour(juce::ComboBox::buttonColourId).withMultipliedAlpha(isEnabled() ? 1.0f : glassDisabledAlpha);
    juce::LookAndFeel_V2::drawGlassLozenge(g, b.getX() + outline, b.getY() + outline, b.getWidth() - 2.0f * outline,
                                           b.getHeight() - 2.0f * outline, colour, outline, -1.0f, true, true, true,
                                           true);
    if (!isEnabled())
        return;

    const float x = b.getX();
    const float y = b.getY();
    const float w = b.getWidth();
    const float h = b.getHeight();
    juce::Path p;
    // Two triangles, one pointing up and one down, with a gap around the middle. In a height of 24
    // the upper one spans 6 to 10.8 and the lower one 13.2 to 18.
    p.addTriangle(x + w * 0.5f, y + h * (0.45f - glassArrowH), x + w * (1.0f - glassArrowX), y + h * 0.45f,
                  x + w * glassArrowX, y + h * 0.45f);
    p.addTriangle(x + w * 0.5f, y + h * (0.55f + glassArrowH), x + w * (1.0f - glassArrowX), y + h * 0.55f,
                  x + w * glassArrowX, y + h * 0.55f);
    g.setColour(findColour(juce::ComboBox::arrowColourId));
    g.fillPath(p);
}
