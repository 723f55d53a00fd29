// Not a test: stands in for the desktop's file manager on the session bus. It owns
// org.freedesktop.FileManager1, appends the URIs of each ShowItems call, one a line, to the file its
// argument names before it answers, and writes "ready" to its standard output once the name is its.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManager(QString record) : m_record(std::move(record)) {}

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QFile record(m_record);
        if (record.open(QIODevice::Append))
            record.write((uris.join(u'\n') + u'\n').toUtf8());
    }

private:
    QString m_record;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    FileManager manager(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1")))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

#include "stand_in_file_manager.moc"
