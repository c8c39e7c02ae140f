#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvarn"));
    QLabel label(QStringLiteral("Kelvarn"));
    label.resize(840, 410);
    label.show();
    return app.exec();
}
