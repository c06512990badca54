// Connection strip across the top of the main window: port list, connect button, flow
// pictures between meter and computer, and the ONLINE/OFFLINE label. The strip only shows
// state; the serial link logic drives it through the setters below and its signals.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QTimer;

namespace ampertrace
{

class PictureButton;

class ConnectForm : public QWidget
{
    Q_OBJECT

public:
    explicit ConnectForm(QWidget *parent = nullptr);

    QComboBox *portList() const;    // "Combo1"
    QTimer *linkWatchTimer() const; // "Timer1": 20 ms, stopped at start
    QTimer *blinkTimer() const;     // "btn_connTimer": 500 ms, running at start

    // Face of btn_conn: 1 grey, 2 blue, 3 magenta, 4 green. Other numbers are ignored.
    void setConnectFace(int picture);
    int connectFace() const;

    void setConnectEnabled(bool enabled);
    bool isConnectEnabled() const;

    // Face of all eight flow pictures: 1 no-entry sign, 2 arrow. Other numbers are ignored.
    void setFlowFaces(int picture);
    int flowFace() const;

    void showOnlineLabel();
    void showOfflineLabel();

    // One tick of the connect-button blink: faces 3, 4, 2, 3, 4, 2, ... never the grey one.
    void blinkStep();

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

    QPixmap m_background;
    std::array<QPixmap, 4> m_connectArt{};
    std::array<QPixmap, 2> m_flowArt{};

    PortList *m_combo = nullptr;
    PictureButton *m_button = nullptr;
    std::array<QLabel *, 8> m_flow{};
    std::array<QLabel *, 2> m_labels{}; // 0 "OFFLINE", 1 "ONLINE"
    QTimer *m_linkWatch = nullptr;
    QTimer *m_blink = nullptr;

    int m_connectFace = 2;
    int m_flowFace = 1;
    int m_blinkCounter = 2;
};

} // namespace ampertrace
