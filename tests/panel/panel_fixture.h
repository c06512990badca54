// A meter panel on its own shared state, with helpers to find its controls by
// object name, to feed it frames and to fill the reading log.
#pragma once

#include "decoder/decode_frame.h"
#include "decoder/frame_fields.h"
#include "log/log_state.h"
#include "log/page_operations.h"
#include "panel/show_form.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ampertrace::testing
{

class PanelFixture : public ::testing::Test
{
protected:
    template <typename T = QWidget> T *control(const QString &name) const
    {
        T *found = form->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
        return found;
    }

    bool shown(const QString &name) const { return !control(name)->isHidden(); }

    QString caption(const QString &name) const { return control<QLabel>(name)->text(); }

    void feed(const FrameFields &fields) { form->applyReading(decodeFrame(encodeFrame(fields))); }

    // Appends one record to the log the way the recording pipeline fills it.
    void addRecord(double value, const std::string &data = "000.00", const std::string &unit = "V",
                   const std::string &function = "Voltage", const std::string &time = "t")
    {
        const std::int32_t number = state->log.openNextRecord();
        DataRecord &record = state->log.record(number);
        record.value = value;
        record.data = data;
        record.unit = unit;
        record.function = function;
        record.time = time;
    }

    static void sendMouseMove(QWidget *widget, QPoint pos)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    static void sendLeave(QWidget *widget)
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }

    static void sendButton(QWidget *widget, QEvent::Type type, QPoint pos = {5, 5})
    {
        QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    static void click(QWidget *widget)
    {
        sendButton(widget, QEvent::MouseButtonPress);
        sendButton(widget, QEvent::MouseButtonRelease);
    }

    std::unique_ptr<LogState> state = std::make_unique<LogState>();
    PageOperations pages{*state};
    std::unique_ptr<ShowForm> form = std::make_unique<ShowForm>(*state, pages);
};

} // namespace ampertrace::testing
