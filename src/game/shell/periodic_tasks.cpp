// The game's periodic tasks: one Time Manager record carrying a period and a procedure of the
// game's own, all run through one shared callback that re-arms a task whose procedure asks
// for it.
#include "game/shell/input.h"

// myTimeManagerSetup(period in ms, procedure, extended) -> the task, or nil when its record
// could not be allocated. A task allocated while no descriptor could be made comes back
// uninstalled.
VH_ROUTINE(myTimeManagerSetup) {
  int32_t period = int32_t(ctx.r[3]);
  uint32_t procedure = ctx.r[4];
  uint8_t extended = u8(ctx.r[5]);
  uint32_t task = self.call_import(Import::NewPtrClear, uint32_t(myTMTask::kSize));
  if (tm_task_descriptor.get() == 0) {
    tm_task_descriptor.set(
        self.call_import(Import::NewRoutineDescriptor, tm_task_proc_vector.vector(), kTaskProcInfo, uint32_t(1)));
  }
  if (task != 0 && tm_task_descriptor.get() != 0) {
    Ref<myTMTask> t{task};
    t.set(myTMTask::period, period);
    t.set(myTMTask::procedure, procedure);
    t.set(myTMTask::extended, extended);
    self.call(myInsTime, task);
    self.call_import(Import::PrimeTime, task, period);
  }
  ctx.r[3] = task;
}

// myTMReset(task): a full new period from now.
VH_ROUTINE(myTMReset) {
  uint32_t task = ctx.r[3];
  self.call_import(Import::RmvTime, task);
  self.call(myInsTime, task);
  self.call_import(Import::PrimeTime, task, Ref<myTMTask>{task}.get(myTMTask::period));
}

// myTMRemove(task or nil) -> nil, which the callers store back into their task pointers.
VH_ROUTINE(myTMRemove) {
  uint32_t task = ctx.r[3];
  if (task != 0) {
    self.call_import(Import::RmvTime, task);
    self.call_import(Import::DisposePtr, task);
  }
  ctx.r[3] = 0;
}

// myTMTaskProc(task): the Time Manager's call of a due task. The next period starts from
// here only when the procedure's Boolean says so; otherwise the task idles, still installed.
VH_ROUTINE(myTMTaskProc) {
  uint32_t task = ctx.r[3];
  uint32_t again = self.call_pointer(Ref<myTMTask>{task}.get(myTMTask::procedure));
  if (u8(again) != 0) self.call_import(Import::PrimeTime, task, Ref<myTMTask>{task}.get(myTMTask::period));
}

// myInsTime(task): clears the Time Manager's counts, points the task at the shared callback
// and installs it, extended or not.
VH_ROUTINE(myInsTime) {
  uint32_t task = ctx.r[3];
  Ref<myTMTask> t{task};
  t.set(myTMTask::tmCount, 0);
  t.set(myTMTask::tmWakeUp, 0);
  t.set(myTMTask::tmReserved, 0);
  t.set(myTMTask::tmAddr, tm_task_descriptor.get());
  if (t.get(myTMTask::extended) != 0) self.call_import(Import::InsXTime, task);
  else self.call_import(Import::InsTime, task);
}
