/**
 * Runs tasks one after another. A task starts only when the one before it has
 * ended, successfully or not; a failure goes to that task's own caller and
 * never stops the queue.
 */
export class RunQueue {
  #tail: Promise<void> = Promise.resolve();

  push<T>(task: () => T | Promise<T>): Promise<T> {
    const result = this.#tail.then(task);
    this.#tail = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  }
}
