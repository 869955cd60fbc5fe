#!/usr/bin/env bash
# Dependencies point one way: plataforma -> db -> engine -> {errors, handlers} -> agente ->
# arranque -> servicio -> {shell, monitor} -> envioauto. Fails on any include that reaches a
# layer above (or beside) its own; the main window in shell/ opens the monitoring windows, so
# shell may include monitor/. Each folder is one build target, and Qt follows the folders:
# plataforma/, the platform layer, is below everything and includes nothing of the project;
# it, the Firebird-facing core, agente/ and arranque/ include no Qt header; servicio/ uses
# Qt Core and no widget; only shell/ and monitor/ hold windows.
cd "$(dirname "$0")/.." || exit 2
declare -A permitidos=(
  [plataforma]="plataforma"
  [db]="plataforma db"
  [engine]="plataforma db engine"
  [errors]="plataforma db engine errors"
  [handlers]="plataforma db engine handlers"
  [agente]="plataforma db engine errors handlers agente"
  [arranque]="plataforma db engine errors handlers agente arranque"
  [servicio]="plataforma db engine errors handlers agente arranque servicio"
  [shell]="plataforma db engine errors handlers agente arranque servicio shell monitor"
  [monitor]="plataforma db engine errors handlers agente arranque servicio monitor"
)
fallos=0
for capa in "${!permitidos[@]}"; do
  [ -d "$capa" ] || continue
  while IFS= read -r linea; do
    archivo=${linea%%:*}
    destino=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$linea")
    case " ${permitidos[$capa]} " in
      *" $destino "*) ;;
      *) echo "$archivo incluye $destino/, una capa que no le corresponde"; fallos=1 ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '#include "[a-z]+/' "$capa")
done
while IFS= read -r linea; do
  echo "${linea%%:*} incluye Qt, y su capa se compila sin Qt"
  fallos=1
done < <(grep -rn --include='*.h' --include='*.cpp' -E '#include <Q' plataforma db engine errors \
  handlers agente arranque)
# servicio/ takes Qt Core alone: each Qt header it includes is one of Qt Core's. The folder
# of Qt Core's headers comes as the first argument (the include folders of Qt6::Core,
# separated by ";", as the build gives them), or is looked for where Debian puts it.
qtcore=""
IFS=';' read -ra carpetas <<<"${1:-}"
for c in "${carpetas[@]}" /usr/include/*/qt6/QtCore; do
  [[ $c == */QtCore && -d $c ]] && { qtcore=$c; break; }
done
if [ -z "$qtcore" ]; then
  echo "no se encuentran las cabeceras de Qt Core"
  exit 2
fi
while IFS= read -r linea; do
  cabecera=$(sed -E 's/.*#include <([^>]+)>.*/\1/' <<<"$linea")
  if [ ! -f "$qtcore/${cabecera#QtCore/}" ]; then
    echo "${linea%%:*} incluye $cabecera, que no es de Qt Core, y su capa no tiene ventanas"
    fallos=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' -E '#include <Q' servicio)
exit $fallos
