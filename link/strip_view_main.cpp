// ampertrace-strip-view: shows the connection strip alone, in its offline
// look or online (arrows flowing, the connect button greyed), and can save a
// picture of it instead of opening a window.
//
//   ampertrace-strip-view [--online] [--screenshot FILE.png]
#include "link/connect_form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

using namespace ampertrace;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ampertrace-strip-view"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the Ampertrace connection strip alone."));
    parser.addHelpOption();
    const QCommandLineOption online(QStringLiteral("online"),
                                    QStringLiteral("The look while a meter's frames arrive."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a PNG picture of the strip and quit."),
                                        QStringLiteral("file"));
    parser.addOption(online);
    parser.addOption(screenshot);
    parser.process(app);

    ConnectForm strip;
    strip.setWindowTitle(QStringLiteral("Ampertrace connection strip"));
    if (parser.isSet(online)) {
        strip.setConnectEnabled(false);
        strip.setConnectFace(ConnectFace::Grey);
        strip.setFlowFaces(FlowFace::Arrow);
        strip.showOnlineLabel();
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        if (!strip.grab().save(file)) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            return 1;
        }
        return 0;
    }
    strip.show();
    return app.exec();
}
