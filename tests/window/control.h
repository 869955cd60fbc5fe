#pragma once
// Window tests: a window's control, found by its object name.

#include <QObject>
#include <QString>
#include <QtGlobal>

// The child of `w` of class C named `nombre`; a test naming a control the window does not
// have stops there.
template <typename C>
C* control(const QObject* w, const char* nombre) {
  C* c = w->findChild<C*>(QString::fromLatin1(nombre));
  if (!c) qFatal("La ventana no tiene el control %s", nombre);
  return c;
}
