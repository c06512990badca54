// Connection strip across the top of the main window: port list, connect button, flow
// pictures between meter and computer, and the ONLINE/OFFLINE label. The strip only shows
// what the link controller tells it and reports the user's clicks; its controls are laid
// out from one table of the shared kind (control_table.h).
#pragma once

#include "platform/widgets/control_table.h"

#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <array>
#include <span>

class QComboBox;
class QLabel;

namespace ampertrace
{

class PictureButton;

// Faces of the connect button, the pictures of its image list in order.
enum class ConnectFace { Grey, Blue, Magenta, Green };
// Faces of the eight flow pictures.
enum class FlowFace { NoEntry, Arrow };

class ConnectForm : public QWidget
{
    Q_OBJECT

public:
    // The strip's size in pixels.
    static constexpr QSize kSize{938, 40};
    // The strip's controls from left to right (the port list is made by the
    // strip itself, at the row's place).
    static std::span<const ControlSpec> layout();

    explicit ConnectForm(QWidget *parent = nullptr);

    // Text of the port list "Combo1": a name of the list or a typed device path.
    QString portText() const;
    void setPortText(const QString &text);

    void setConnectFace(ConnectFace face);
    ConnectFace connectFace() const { return m_connectFace; }

    void setConnectEnabled(bool enabled);
    bool isConnectEnabled() const;

    void setFlowFaces(FlowFace face);
    FlowFace flowFace() const { return m_flowFace; }

    void showOnlineLabel();
    void showOfflineLabel();

    QSize sizeHint() const override;

signals:
    void connectClicked(); // left click on btn_conn while it is enabled
    void portPicked();     // the user chose an entry of the port list (not typing)

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class PortList;

    // The strip's artwork `name` drawn to fill `size` pixels.
    static QPixmap loadArt(const QString &name, QSize size);
    PortList *makePortList(const ControlSpec &spec);

    QPixmap m_background;
    std::array<QPixmap, 4> m_connectArt{};
    std::array<QPixmap, 2> m_flowArt{};

    PortList *m_combo = nullptr;
    PictureButton *m_button = nullptr;
    std::array<QLabel *, 8> m_flow{};
    std::array<QLabel *, 2> m_labels{}; // 0 "OFFLINE", 1 "ONLINE"

    ConnectFace m_connectFace = ConnectFace::Blue;
    FlowFace m_flowFace = FlowFace::NoEntry;
};

} // namespace ampertrace
