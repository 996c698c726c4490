// One queue of recording commands per page: each starts only once the one before has settled, so
// the program sees begin, commit and cancel of a slot in the order the page sent them, whatever
// each answer's time.

export class CommandQueue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(work: () => Promise<T>): Promise<T> {
    const next = this.tail.then(work, work);
    this.tail = next.catch(() => undefined);
    return next;
  }
}
