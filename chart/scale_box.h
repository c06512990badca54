// The scale box of a chart window: the ladder of full scales, texts the user
// types, taking a text as the shared chart range (or refusing it and showing
// the range in force again), and the zoom buttons' steps along the ladder.
// The meter panel and the graph window each have one, kept in step by them.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ampertrace
{

class ScaleBox
{
public:
    struct Actions {
        // The window's Combo1_Click: a list pick, a typed text on Enter or on
        // leaving the box, and each zoom step run it.
        std::function<void()> click;
        // A text was taken: the range in force is now `range` (relabel, repaint).
        std::function<void(std::int32_t range)> taken;
    };

    // Fills `combo` with the ladder and shows `initial` as the scale in force.
    ScaleBox(QComboBox &combo, std::int32_t &chartRange, const QString &initial, Actions actions);
    // From here on the box reports nothing: its edit field reports a finished
    // edit when it loses the focus as its window goes, and the window is then
    // no longer there to take it.
    ~ScaleBox() = default;
    ScaleBox(const ScaleBox &) = delete;
    ScaleBox &operator=(const ScaleBox &) = delete;

    QString text() const { return m_combo.currentText(); }
    // Shows `text`, selecting the list entry when there is one.
    void show(const QString &text);
    // Shows `text` and, when it is a scale, takes it as the range in force
    // without the `taken` action. Returns the range taken.
    std::optional<std::int32_t> showInForce(const QString &text);

    // Combo1_Clicktwo's work: takes the text shown as the chart range, or
    // refuses it and shows the range in force again. False when refused.
    bool take();
    // One step along the ladder (smaller or larger full scale), then the click;
    // at the ladder's end nothing happens.
    void zoom(bool smaller);

private:
    void remember();

    QComboBox &m_combo;
    std::int32_t &m_chartRange;
    Actions m_actions;
    QString m_inForce; // the text of the scale in force
    QObject m_context; // ends the box's connections with it
};

} // namespace ampertrace
