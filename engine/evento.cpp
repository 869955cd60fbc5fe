/*
 * Reads one queued event row for the handlers: its document id as a statement value, its
 * replication state, and the summary text shown while it is processed.
 */
#include "engine/evento.h"

#include "plataforma/pagina_codigos.h"

namespace engine {

void Evento::iddoc_en(db::Statement& s) const {
  const db::Value& v = valor("RPEV_IDDOC");
  if (v.is_null())
    s += "NULL";
  else
    s.integer(v.as_integer());
}

EstadoEvento Evento::estado() const {
  // A set RPEV_FECREP wins over RPEV_ERROR, so an event that was replicated counts as done even
  // when an error is still recorded.
  if (!valor("RPEV_FECREP").is_null()) return EstadoEvento::Replicado;
  return valor("RPEV_ERROR").is_null() ? EstadoEvento::Pendiente : EstadoEvento::PendienteConError;
}

std::string Evento::resumen() const {
  return plataforma::desde_suite(tipo_texto() + "," + oper() + "," + pref() + numero() + "," +
                                 codigo());
}

}  // namespace engine
