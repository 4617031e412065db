// The application's own module, which a feature must not import.
export const services = {};
