// A drag source for the window's end-to-end test: a small window at a given place that starts
// dragging a file (as a file address) when a mouse button goes down on it. The window that
// takes the drop fetches the file's address from this program afterwards, so it stays a few
// seconds more, as a file manager would; then it ends with 0 when the drop was taken as a copy,
// 1 when not.
//
// usage: velk_drag_source FILE X Y
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

constexpr int kStayMs = 3000;

class TDragSource : public QWidget {
public:
    explicit TDragSource(const QString& path) : path(path) {
        setWindowTitle("velk drag source");
        setFixedSize(120, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        drag->setMimeData(data);
        const int result = drag->exec(Qt::CopyAction) == Qt::CopyAction ? 0 : 1;
        QTimer::singleShot(kStayMs, [result] { QApplication::exit(result); });
    }

private:
    QString path;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) return 2;
    TDragSource source(args[1]);
    source.move(args[2].toInt(), args[3].toInt());
    source.show();
    return QApplication::exec();
}
