// Drives the modal windows of a test from the event loop: the test schedules an
// answer, then starts the command whose window waits for it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

// Once the active modal widget is a W, runs act on it, a single time. Gives up after
// about five seconds, so that a window that never comes fails the test, not the run.
template <typename W, typename F>
void whenModal(F act)
{
    auto *timer = new QTimer(qApp); // a test that ends before it gives up does not leak it
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries]() mutable {
        W *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!w && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (w)
            act(w);
    });
    timer->start(10);
}

// What a message box showed.
struct SeenBox {
    int count = 0;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the next message box with the given button and records what it showed.
inline void answerBox(QMessageBox::StandardButton answer, SeenBox *seen)
{
    whenModal<QMessageBox>([answer, seen](QMessageBox *box) {
        ++seen->count;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        seen->defaultButton = box->standardButton(box->defaultButton());
        if (QAbstractButton *b = box->button(answer))
            b->click();
        else
            box->reject();
    });
}

// Answers every warning box with OK from the event loop and keeps what each said, so that
// no case can hang on one; a box without OK (a question) is left to answerBox.
class BoxAnswerer : public QObject {
public:
    BoxAnswerer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->button(QMessageBox::Ok))
                return;
            titles << box->windowTitle();
            texts << box->text();
            icons << box->icon();
            if (onBox)
                onBox();
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(5);
    }
    QStringList titles, texts;
    QList<QMessageBox::Icon> icons;
    // Runs while a box shows, to see what the window shows behind it.
    std::function<void()> onBox;

private:
    QTimer timer_;
};
