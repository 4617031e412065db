// A feature two folders deep that reaches into the application: the check must name it.
import { services } from "../../app/services";

export const view = services;
