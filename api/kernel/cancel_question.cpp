// The per-thread cancel question that a host installs and siblings ask (V_CancelRequested).
#include "zazuze.h"

namespace {

struct Question {
  CancelQuestion ask = nullptr;
  void* context = nullptr;
};

Question& ThreadQuestion() {
  thread_local Question question;
  return question;
}

}  // namespace

extern "C" {

void HOST_CALL V_SetCancelQuestion(CancelQuestion question, void* context) {
  ThreadQuestion() = Question{question, context};
}

std::int32_t HOST_CALL V_CancelRequested(void) {
  const Question& question = ThreadQuestion();
  return question.ask != nullptr && question.ask(question.context) != 0 ? 1 : 0;
}

}  // extern "C"
