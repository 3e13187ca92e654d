// The faces' pictures, shown by one widget. It lies over the faces, above its parent's
// other children, and covers only the faces (its mask), so a tick that moves five second
// hands is one paint pass of one widget (one painter, no walk through the window's
// other controls) rather than five. Each face stays a widget of its own beneath it, with
// its place, its name, its tooltip and its description for a screen reader; the board
// takes no mouse events, which reach the faces.
#pragma once

#include <QRegion>
#include <QWidget>

#include <vector>

namespace vintora {

class ClockFace;

class FaceBoard : public QWidget {
    Q_OBJECT
public:
    explicit FaceBoard(QWidget *parent);
    ~FaceBoard() override;

    // The board shows the face from now on. The face is a child of the board's parent.
    void adopt(ClockFace *face);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ClockFace;
    void forget(ClockFace *face);
    // The board's place and mask: the faces shown.
    void fit();
    QRegion coveredNow() const;

    std::vector<ClockFace *> faces_;
    // What the board covers since the last fit.
    QRegion covered_;
};

} // namespace vintora
